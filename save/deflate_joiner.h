#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "save/deflate_matcher.h"
#include "save/deflate_segment.h"
#include "save/deflate_window.h"
#include "third_party/zlib/deflate_blocks.h"

// Joins the parts' parses into zlib's: walks it turn by turn as zlib's loop
// would, so that the window's start is known wherever it matters; takes a
// part's tokens while its parse is zlib's, and parses itself from where they
// part until it meets a part's parse again; writes the blocks.
class DeflateJoiner {
public:
    // The stream of `rows` rows of `rowBytes` bytes at `data`, and its parts
    // in order, the first beginning at 0. The deflated blocks go to `out`.
    DeflateJoiner(const unsigned char* data, std::uint32_t size, std::size_t rowBytes,
                  std::size_t rows, std::vector<std::unique_ptr<DeflateSegment>>& segments,
                  std::vector<unsigned char>& out);

    // False when a part failed.
    bool Run();

private:
    struct Cursor {
        std::uint64_t token = 0;      // the next token of the part to take
        std::uint64_t published = 0;  // tokens known published
        std::uint32_t covered = 0;    // where that token begins
        std::size_t uncertain = 0;    // the next turn of the part to check
    };

    enum class Copied { StreamDone, Diverged, PartEnded, Failed };

    Copied Copy(std::size_t part, DeflateSegment::Turn& from);
    bool ReachSure(std::size_t part, std::uint32_t position, DeflateSegment::Turn& turn);
    const DeflateSegment::Turn* UncertainAt(std::size_t part, std::uint32_t position);
    int Parse(const DeflateSegment::Turn& from, std::size_t& next);
    int TryJoin(std::uint32_t position, const DeflateParse& parse, std::size_t& next);
    bool TokenReady(DeflateSegment& segment, Cursor& cursor);
    void Emit(std::uint32_t token);
    void Finish(const DeflateParse& parse);
    void Flush(bool last);

    const unsigned char* data;
    std::uint32_t size;
    DeflateWindow window;
    std::vector<std::unique_ptr<DeflateSegment>>& segments;
    std::vector<unsigned char>& out;
    DeflateMatcher matcher;
    std::unique_ptr<deflate_blocks, void (*)(deflate_blocks*)> blocks;
    std::vector<Cursor> cursors;
    std::uint32_t covered = 0;
    std::uint32_t blockStart = 0;
};
