/*
 * Joins the build's own version constant with what ICU and zlib report when called, ICU's as
 * dotted text.
 */
#include "cli/Version.h"

#include <unicode/uversion.h>
#include <zlib.h>

namespace kestrune::cli {

std::string VersionText() {
    UVersionInfo icu;
    u_getVersion(icu);
    char icuText[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(icu, icuText);
    return std::string("kestrune-cli ") + KESTRUNE_VERSION + " (ICU " + icuText + ", zlib " + zlibVersion() + ")\n";
}

}  // namespace kestrune::cli
