// The locale's character set, which the terminal back-end (for its input and glyphs)
// and the kit (for text on standard output and standard error) both follow.
#pragma once

// Whether the locale's character set is UTF-8, from LC_ALL, LC_CTYPE and LANG (null
// for an unset variable): the first one set and not empty decides.
bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);
