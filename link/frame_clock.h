#pragma once

namespace Quorlin {

// One frame of the screen in milliseconds: the shortest time between two receive events
// while bytes trickle in, between two paints of the window and between two flushes of a log.
inline constexpr int FrameMs = 16;

} // namespace Quorlin
