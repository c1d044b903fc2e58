// Seeded media types that a careless or hostile host might hand over: wrong sizes,
// null format blocks with non-zero lengths, huge and zero channel counts and rates, odd
// tags, short extensible blocks, foreign GUIDs. Every type lives in guarded memory: the
// AM_MEDIA_TYPE and its format block each end just before a guard page, and a block is
// exactly cbFormat bytes long, so any read past what the type says it holds faults.
#pragma once

#include "GuardedBytes.h"
#include "MediaGraphHost.h"

#include <memory>
#include <random>
#include <string>

class GuardedMediaType {
public:
    GuardedMediaType() : header_(sizeof(AM_MEDIA_TYPE)) {}

    AM_MEDIA_TYPE* get() const { return reinterpret_cast<AM_MEDIA_TYPE*>(header_.get()); }
    // Fields of the type and of the start of its block, for failure messages.
    std::string Described() const;

private:
    friend class RandomMediaTypes;

    GuardedBytes header_;
    std::unique_ptr<GuardedBytes> format_;
};

class RandomMediaTypes {
public:
    explicit RandomMediaTypes(unsigned seed) : engine_(seed) {}

    std::unique_ptr<GuardedMediaType> Next();

private:
    enum class BlockShape { Null, NullWithLength, Empty, Plain, Extensible, Short, ShortExtensible, Long };

    UINT32 Below(UINT32 bound) { return static_cast<UINT32>(engine_() % bound); }
    template <class T, size_t N>
    T OneOf(const T (&values)[N]) {
        return values[Below(N)];
    }
    GUID RandomGuid();
    WAVEFORMATEXTENSIBLE RandomWaveFields();
    size_t BlockSize(BlockShape shape, WORD tag);

    std::mt19937 engine_;
};
