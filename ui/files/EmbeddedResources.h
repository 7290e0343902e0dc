#pragma once

// The bytes of the first embedded file, in table order, whose file name ends with `filename`
// (ignoring case), with its size through `size`; null and size 0 when none matches.
const char* findResourceByFilename(const char* filename, int& size);
