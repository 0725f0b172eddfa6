/*
 * Packs, for each square ground cell, the indices of the lanterns within reach into one flat word
 * buffer, and reads a point's list back out. build bounds the lanterns in x and z and widens that
 * box by reach plus margin. It then tests every lantern against every cell and writes a head, one
 * (first, count) pair per cell, then the lists. at decodes the head from the same words and floors
 * the point into a cell.
 */
#include "scenes/castle/CastleLanternCells.h"

#include <cmath>
#include <bit>

namespace quill {

namespace {

// Eight words for the 32-byte head; the cell pairs start at word 8, and every `first` counts from
// there.
constexpr std::size_t headWords = sizeof(CastleLanternCellsHead) / sizeof(std::uint32_t);

// The head as its words.
void writeHead(const CastleLanternCellsHead& head, std::span<std::uint32_t> words) {
    const float area[4] = {head.area.x, head.area.y, head.area.z, head.area.w};
    // bit_cast keeps the exact float bits, so a reader that reinterprets the words gets the same
    // values back; words must already hold at least headWords entries.
    for (std::size_t i = 0; i < 4; ++i) words[i] = std::bit_cast<std::uint32_t>(area[i]);
    words[4] = head.columns;
    words[5] = head.rows;
    words[6] = words[7] = 0;
}

CastleLanternCellsHead headOf(std::span<const std::uint32_t> words) {
    CastleLanternCellsHead head;
    // Too few words leave columns and rows at 0, so at rejects every point.
    if (words.size() < headWords) return head;
    head.area = float4(std::bit_cast<float>(words[0]), std::bit_cast<float>(words[1]),
                       std::bit_cast<float>(words[2]), std::bit_cast<float>(words[3]));
    head.columns = words[4];
    head.rows = words[5];
    return head;
}

// How far the point (x, z) lies from the range [lo, hi] along one axis.
float outside(float v, float lo, float hi) { return std::fmax(std::fmax(lo - v, v - hi), 0.0f); }

}  // namespace

std::vector<std::uint32_t> CastleLanternCells::build(std::span<const CastleLanternGPU> lanterns) {
    CastleLanternCellsHead head;
    std::vector<std::vector<std::uint32_t>> lists;
    if (!lanterns.empty()) {
        float minX = lanterns[0].lamp.x, maxX = minX, minZ = lanterns[0].lamp.z, maxZ = minZ;
        for (const CastleLanternGPU& l : lanterns) {
            minX = std::fmin(minX, l.lamp.x);
            maxX = std::fmax(maxX, l.lamp.x);
            minZ = std::fmin(minZ, l.lamp.z);
            maxZ = std::fmax(maxZ, l.lamp.z);
        }
        // Beyond reach of every lantern along x or z there is nothing to list: the grid stops
        // there.
        const float border = reach + margin;
        minX -= border;
        minZ -= border;
        // Example: lanterns from x = 0 to 30 give minX = -41 and ceil(112 / 10) = 12 columns,
        // covering -41 to 79.
        head.columns = static_cast<std::uint32_t>(std::ceil((maxX + border - minX) / cellSize));
        head.rows = static_cast<std::uint32_t>(std::ceil((maxZ + border - minZ) / cellSize));
        // The inverse cell size is stored so at multiplies instead of dividing.
        head.area = float4(minX, minZ, 1.0f / cellSize, 0);
        lists.resize(static_cast<std::size_t>(head.columns) * head.rows);
        for (std::uint32_t r = 0; r < head.rows; ++r)
            for (std::uint32_t c = 0; c < head.columns; ++c) {
                // Cell (c, r) is cellSize wide from the widened corner, and its test square grows
                // by margin on each side: c = 0 tests x from minX - 1 to minX + 11.
                const float x0 = minX + static_cast<float>(c) * cellSize - margin;
                const float z0 = minZ + static_cast<float>(r) * cellSize - margin;
                const float x1 = x0 + cellSize + 2 * margin, z1 = z0 + cellSize + 2 * margin;
                auto& list = lists[static_cast<std::size_t>(r) * head.columns + c];
                for (std::size_t i = 0; i < lanterns.size(); ++i) {
                    const float dx = outside(lanterns[i].lamp.x, x0, x1);
                    const float dz = outside(lanterns[i].lamp.z, z0, z1);
                    // outside gives the lantern's distance to the nearest point of that square; i
                    // rises, so each list keeps the lanterns' order.
                    if (dx * dx + dz * dz <= reach * reach)
                        list.push_back(static_cast<std::uint32_t>(i));
                }
            }
    }

    // With no lanterns, lists is empty and the buffer is only the head, with zero columns and
    // rows.
    std::vector<std::uint32_t> words(headWords + 2 * lists.size());
    writeHead(head, words);
    for (std::size_t cell = 0; cell < lists.size(); ++cell) {
        // first is taken before this cell's list is appended. Example with two cells: the size is
        // 12, so cell 0 gets first 4; three indices make it 15, and cell 1 gets 7.
        words[headWords + 2 * cell] = static_cast<std::uint32_t>(words.size() - headWords);
        words[headWords + 2 * cell + 1] = static_cast<std::uint32_t>(lists[cell].size());
        words.insert(words.end(), lists[cell].begin(), lists[cell].end());
    }
    return words;
}

std::span<const std::uint32_t> CastleLanternCells::at(std::span<const std::uint32_t> words, float x,
                                                      float z) {
    const CastleLanternCellsHead head = headOf(words);
    const float cx = std::floor((x - head.area.x) * head.area.z);
    const float cz = std::floor((z - head.area.y) * head.area.z);
    // Comparing as floats before the cast keeps far-off points from overflowing the index, and the
    // negated form also rejects NaN.
    if (!(cx >= 0 && cz >= 0 && cx < static_cast<float>(head.columns) &&
          cz < static_cast<float>(head.rows)))
        return {};
    const std::size_t cell =
        static_cast<std::size_t>(cz) * head.columns + static_cast<std::size_t>(cx);
    const std::span<const std::uint32_t> body = words.subspan(headWords);
    const std::uint32_t first = body[2 * cell], count = body[2 * cell + 1];
    return body.subspan(first, count);
}

}  // namespace quill
