// The built-in SQL reserved words: the editors colour them and the formatter writes them in the
// keyword case. One list serves both.
#pragma once

#include <cstddef>

// The words in the order they are added to the reserved-word list (alphabetical, "MATERIALIZED"
// last); Count receives their number.
const char *const *KvDefaultReserveWords(std::size_t &Count);
