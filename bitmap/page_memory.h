// Memory for full-page buffers: a page's buffers are written from end to end
// right after they are taken, so they are asked for in huge pages where the system offers them.
#pragma once

#include <cstddef>

// calloc, with a hint that the buffer be backed by huge pages: one fault per
// 2 MiB instead of one per 4 KiB when it is first written. Free with free().
void* callocPageBuffer(std::size_t count, std::size_t size);
