// The decoder's source and sink in memory: a stream given in pieces, read errors on demand.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "client/decode.h"

// Gives bytes at most piece bytes a read; its failAt-th read (from 1; 0 for none) fails.
class StringSource final : public Source {
public:
    explicit StringSource(std::string bytes, std::size_t piece = std::string::npos, int failAt = 0)
        : bytes(std::move(bytes)), piece(piece), failAt(failAt)
    {
    }
    std::ptrdiff_t read(unsigned char* to, std::size_t n) override
    {
        if (++reads == failAt)
            return -1;
        const std::size_t got = std::min({n, piece, bytes.size() - at});
        std::memcpy(to, bytes.data() + at, got);
        at += got;
        return static_cast<std::ptrdiff_t>(got);
    }
    void giveBack(std::size_t n) override { at -= n; }

    std::string bytes;
    std::size_t at = 0;  // where the next read starts
    std::size_t piece;
    int failAt;
    int reads = 0;
};

class StringSink final : public Sink {
public:
    bool write(const char* from, std::size_t n) override
    {
        text.append(from, n);
        return true;
    }
    std::string text;
};
