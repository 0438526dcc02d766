/*
 * Maps a key code to a heading, and a heading to the neighbouring cell. Both functions work on
 * their arguments alone, so the caller keeps the star's cell and heading from tick to tick.
 */
#include "steering/heading.h"

namespace {

// Added as unsigned, where wrapping is defined; signed overflow is not. 2147483647 plus 1 gives
// -2147483648.
std::int32_t WrappingAdd(std::int32_t value, std::int32_t by) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) +
                                     static_cast<std::uint32_t>(by));
}

}  // namespace

Heading HeadingAfterKey(WORD key, Heading heading) {
    switch (key) {
        case VK_LEFT:
            return Heading::Left;
        case VK_UP:
            return Heading::Up;
        case VK_RIGHT:
            return Heading::Right;
        case VK_DOWN:
            return Heading::Down;
        default:
            return heading;
    }
}

Cell StepFrom(Cell cell, Heading heading) {
    switch (heading) {
        case Heading::None:
            return cell;
        case Heading::Up:
            return {cell.column, WrappingAdd(cell.row, -1)};
        case Heading::Down:
            return {cell.column, WrappingAdd(cell.row, +1)};
        case Heading::Left:
            return {WrappingAdd(cell.column, -1), cell.row};
        case Heading::Right:
            return {WrappingAdd(cell.column, +1), cell.row};
    }
    // Reached only when the heading matches no enumerator; the cell then stays put.
    return cell;
}
