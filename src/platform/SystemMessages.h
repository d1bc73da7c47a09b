// The C library's own messages (strerror, which the file errors carry as their reason) in the
// language of the user's locale, as the window gets them from Qt. Only the messages category is
// taken from the environment: numbers and character classes stay as the program expects them.
#pragma once

namespace kestrune {

// Call once at start, before any thread is made.
void UseLocaleForSystemMessages();

}  // namespace kestrune
