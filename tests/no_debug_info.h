#pragma once

// Frames that nothing is known of: this unit is built without debugging
// information, so the call-stack listing sees its frames as unresolved.
namespace nodebug {

// Calls `callback` from one frame without debugging information.
void call_through_one(void (*callback)());
// Calls `callback` from two such frames in a row.
void call_through_two(void (*callback)());
// Reaches a fatal error from one such frame.
void fail_internally();

}  // namespace nodebug
