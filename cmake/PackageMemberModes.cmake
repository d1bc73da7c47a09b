# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS). A .deb is an ar archive
# whose three members (debian-binary, control and data) carry a file mode in their headers;
# cpack takes it from files it wrote under the umask of whoever runs it. Every member is set to
# rw-r--r--, as dpkg-deb writes them, so that the packages do not depend on that umask.
find_program(KESTRUNE_PYTHON3 python3 REQUIRED)
set(rewrite [=[
import sys
for path in sys.argv[1:]:
    with open(path, "r+b") as deb:
        data = bytearray(deb.read())
        if data[:8] != b"!<arch>\n":
            sys.exit(path + ": not an ar archive")
        position = 8
        while position + 60 <= len(data):  # each member: a 60-byte header, then its data
            data[position + 40:position + 48] = b"100644  "
            size = int(data[position + 48:position + 58])
            position += 60 + size + (size & 1)  # members start at even offsets
        deb.seek(0)
        deb.write(data)
]=])
execute_process(COMMAND ${KESTRUNE_PYTHON3} -c "${rewrite}" ${CPACK_PACKAGE_FILES} COMMAND_ERROR_IS_FATAL ANY)
