// Whether the standard streams are connected to a terminal: a person who can see and answer.
#pragma once

namespace kestrune {

bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();

}  // namespace kestrune
