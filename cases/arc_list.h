// The arc-list writer.
//
//   WriteArcList<rule>(vertexCount, plantPair) fills CaseFile, which the
//   caller has created empty and closes afterwards, with the arc count, a
//   CR LF, and one "from to" line per arc, CR LF between lines and none
//   after the last.
//
// With plantPair set the first arcs are vertexCount-1 -> vertexCount and
// back, and those two vertices take no other arcs (vertexCount must then be
// at least 2). Every other ordered pair of distinct vertices is put to
// `rule` exactly once, `from` outer and `to` inner, both rising. The rule
// is a template argument so that it compiles into the pair loop.
//
//   WriteArcListInRuns<runRule>(vertexCount, plantPair) writes the same
//   file for a rule that ignores the vertex numbers, asking it about each
//   run of a row that skips no vertex at once (arc_rule.h).
//
// The count is known only at the end, so the arcs are staged in "tmp.tmp"
// in the current directory and copied across; the file is deleted after.
// Only the file this call staged is copied back, and only whole. Memory use
// does not depend on the number of arcs. Any failed file step stops the run
// (error_stop.h) and leaves the scratch file in place.
#ifndef VOKGEN_CASES_ARC_LIST_H_
#define VOKGEN_CASES_ARC_LIST_H_

#include <cstddef>
#include <cstdint>

#include "cases/arc_rule.h"

// The steps of WriteArcList that do not depend on the rule.
//   BeginArcList  creates the scratch file, stages the planted pair, and
//                 returns the highest vertex left for the pair loop.
//   StageRow      stages the arcs from `from` to each of the `count`
//                 vertices in `accepted`.
//   EndArcList    copies the staged arcs behind their count into CaseFile
//                 and deletes the scratch file.
std::int32_t BeginArcList(std::uint16_t vertexCount, bool plantPair);
void StageRow(std::int32_t from, const std::uint16_t* accepted, std::int32_t count);
void EndArcList(std::int32_t arcCount);

// Vertex numbers are 16 bits wide: a row has fewer pairs than this.
constexpr std::int32_t kMaxVertex = 65535;

// The accepted `to` vertices of the row being written. Static, like the
// file buffers: on the stack it would end a run under a small stack limit.
extern std::uint16_t AcceptedRow[kMaxVertex];

// Puts the pairs from `from` to first..last to the rule, in order, and
// appends each accepted `to` at `next`; returns where the next one goes.
template <ArcRule rule>
std::uint16_t* DrawPairs(std::int32_t from, std::int32_t first, std::int32_t last,
                         std::uint16_t* next) {
  for (std::int32_t to = first; to <= last; ++to) {
    // Stored every time, kept only when accepted: no branch on a coin flip.
    *next = static_cast<std::uint16_t>(to);
    next += static_cast<std::ptrdiff_t>(
        rule(static_cast<std::uint16_t>(from), static_cast<std::uint16_t>(to)));
  }
  return next;
}

// A run rule asked about the same pairs: it needs only where they start
// and how many there are.
template <RunArcRule runRule>
std::uint16_t* DrawRun(std::int32_t /*from*/, std::int32_t first, std::int32_t last,
                       std::uint16_t* next) {
  return runRule(static_cast<std::uint16_t>(first), last - first + 1, next);
}

using PairDrawer = std::uint16_t* (*)(std::int32_t from, std::int32_t first,
                                      std::int32_t last, std::uint16_t* next);

// The row from `from`: every `to` but `from` itself, which takes no arc and
// no draw, in the two runs on either side of it. Returns how many were
// accepted.
template <PairDrawer drawPairs>
std::int32_t DrawRow(std::int32_t from, std::int32_t lastVertex,
                     std::uint16_t* accepted) {
  std::uint16_t* next = drawPairs(from, 1, from - 1, accepted);
  next = drawPairs(from, from + 1, lastVertex, next);
  return static_cast<std::int32_t>(next - accepted);
}

// A row is drawn whole before any of it is written, so that no store to a
// file buffer sits between two draws and the generator stays in a register.
template <PairDrawer drawPairs>
void WriteRows(std::uint16_t vertexCount, bool plantPair) {
  const std::int32_t lastVertex = BeginArcList(vertexCount, plantPair);
  std::int32_t arcCount = plantPair ? 2 : 0;
  for (std::int32_t from = 1; from <= lastVertex; ++from) {
    const std::int32_t count = DrawRow<drawPairs>(from, lastVertex, AcceptedRow);
    StageRow(from, AcceptedRow, count);
    arcCount += count;
  }
  EndArcList(arcCount);
}

template <ArcRule rule>
void WriteArcList(std::uint16_t vertexCount, bool plantPair) {
  WriteRows<DrawPairs<rule>>(vertexCount, plantPair);
}

template <RunArcRule runRule>
void WriteArcListInRuns(std::uint16_t vertexCount, bool plantPair) {
  WriteRows<DrawRun<runRule>>(vertexCount, plantPair);
}

#endif  // VOKGEN_CASES_ARC_LIST_H_
