#pragma once
// The typefaces of the text over the frame, Liberation Sans 2 Regular and
// Bold (SIL Open Font License 1.1, see packaging/copyright), as the bytes of
// their TrueType files. The build writes them into a source of the program
// (cmake/EmbedFonts.cmake), so that the program reads no file for its text
// and the Windows build needs nothing beside it.
//
// Threads: any thread; the bytes are constant.
#include <cstddef>

extern const unsigned char embeddedSansRegular[];
extern const size_t embeddedSansRegularSize;
extern const unsigned char embeddedSansBold[];
extern const size_t embeddedSansBoldSize;
