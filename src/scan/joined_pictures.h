// Two pictures that one region reads as one: a picture's long, plain rows match on across the
// data after it and into the next picture, whose plain areas match a row on at nearly any
// width. The first pass shows the data between them as a run of blocks inside the region that
// read as a picture in no format and are not a flat area of the region's; the bytes on one side
// of such a run, read on their own, then hold a picture of another reading that codes them
// clearly better than the region's does, and the region is followed again on the other side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "scan/byte_span.h"
#include "scan/scan_region.h"
#include "scan/stretches.h"

// The runs of at least two such foreign blocks wholly inside the region, a block clear of
// either end of it, at most max_runs of them, the longest first.
std::vector<ByteSpan> foreign_block_runs(const std::vector<BlockClass> &classes,
                                         const ScanRegion &region, size_t max_runs);

// Whether other, found in the bytes after the run (or before it, when after is false), leaves
// the run to the data between two pictures: it reaches into the run by a block at most, the
// block its first (or last) rows share with that data. A picture whose rows go on across the
// run holds it.
bool clear_of_run(const ScanRegion &other, const ByteSpan &run, bool after);

// Whether the bytes of the region in span, on one side of a run of foreign blocks, match a row
// on clearly worse than the region as a whole does in its reading, as another picture's do:
// a quick look that spares most runs inside one picture a reading of their own. True for a
// side of a few kilobytes, whose few rows match too unsteadily to tell and cost little to read.
bool side_reads_worse(const uint8_t *bytes, size_t length, const ScanRegion &region,
                      const ByteSpan &span);

// Whether other, found in the bytes of region on one side of a run of foreign blocks, is a
// picture apart from the region's: rows enough, of a length that is no whole multiple or part
// of the region's (a strip of frames, or rows paired, is one picture read two ways), coded
// in clearly fewer bits in its own reading than in the region's, and matching a row on in it
// clearly better than in the region's, where they match clearly worse than the region as a
// whole does (a piece of the region's own picture matches about as well as all of it).
bool reads_apart(const uint8_t *bytes, size_t length, const ScanRegion &region,
                 const ScanRegion &other, uint32_t min_rows);

// What the look for two pictures came to for each region already looked at in a scan, with the
// reach it was given: a stretch's parts find the same region again and again, and the look
// costs a reading or two of its bytes. The outcome depends on nothing else, so that which
// thread looks first changes no result.
struct JoinLooks {
    using Key = std::tuple<uint64_t, uint8_t, uint64_t, uint16_t, uint32_t, uint64_t, double,
                           size_t, size_t>;
    std::mutex mutex;
    std::map<Key, ScanRegion> outcomes;
};

JoinLooks::Key join_look_key(const ScanRegion &region, size_t reach_begin, size_t reach_end);
// False when the region has not been looked at with that reach.
bool recall_join_look(JoinLooks &looks, const JoinLooks::Key &key, ScanRegion &outcome);
void remember_join_look(JoinLooks &looks, const JoinLooks::Key &key, const ScanRegion &outcome);
