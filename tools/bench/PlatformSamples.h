// What a source filter on the platform's memory allocator pays for each buffer it hands
// on: a sample taken, filled and released. The references with samples add it to the
// bare timer loop and to the bare endpoint client.
#pragma once

#include "ComPtr.h"

#include <strmif.h>

// The platform's allocator, committed, with six samples of bufferBytes.
HRESULT CommitPlatformAllocator(long bufferBytes, ComPtr<IMemAllocator>* allocator);

// Takes a sample, copies as much of data's bytes as fits into it (nothing for null
// data), and releases it. False when the allocator fails.
bool HandOverToSample(IMemAllocator* allocator, const BYTE* data, long bytes);
