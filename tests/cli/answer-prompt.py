#!/usr/bin/env python3
# Runs a command on a pseudo-terminal, types ANSWER and Enter once PROMPT has appeared, and
# prints everything the terminal showed; exits with the command's exit code.
# usage: answer-prompt.py PROMPT ANSWER COMMAND [ARGUMENT...]
import os
import pty
import sys

prompt, answer, command = sys.argv[1].encode(), sys.argv[2].encode(), sys.argv[3:]
pid, fd = pty.fork()
if pid == 0:
    os.execv(command[0], command)
shown = b''
while prompt not in shown:
    chunk = os.read(fd, 1024)
    if not chunk:
        break
    shown += chunk
os.write(fd, answer + b'\n')
while True:
    try:
        chunk = os.read(fd, 1024)
    except OSError:  # the command has ended and closed the terminal
        break
    if not chunk:
        break
    shown += chunk
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(shown)
sys.exit(os.waitstatus_to_exitcode(status))
