// The event stream and the main loop's waiting: events from the system
// (translated into Event records) and synthetic events posted by tests, the
// timers of the main thread (a deadline heap on the window system's clock)
// and Wake, the one call any thread may make to end a wait.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/os/event.h"

namespace zelk::os {

// Takes the next event, waiting at most timeout_ms for one (0: do not wait).
// Timers that fall due meanwhile run first, on this (the main) thread.
// Returns false when the time ran out with no event.  Under the fake clock a
// wait moves the clock instead of sleeping.
bool WaitNextEvent(Event& event, uint32_t timeout_ms);

// True when an event is waiting (system or synthetic); does not wait.
bool EventAvailable();

// Takes the next mouse event (moved or up) for a tracking loop, waiting at
// most timeout_ms; other events stay queued for the main loop.
bool WaitMouseEvent(Event& event, uint32_t timeout_ms);

// Takes the next event of the mouse or the keyboard (press, release, move,
// wheel, key, text) for a loop that tracks the user, waiting at most
// timeout_ms; every other event, and a Wake, stays for the main loop.
bool WaitInputEvent(Event& event, uint32_t timeout_ms);

// The loops that follow the user (a menu held open, a drag with the button
// down) wait in WaitInputEvent and WaitMouseEvent rather than in the main
// loop, so the work the application does for others meanwhile (its
// interpreter tasks) is handed to them: the wait calls it as it goes round,
// on the main thread, and sleeps no longer than the milliseconds it
// answers.  Null: no such work.
enum class Tracking : uint8_t { kDrag, kMenu };
using TrackingWork = std::function<uint32_t(Tracking)>;
void SetTrackingWork(TrackingWork work);

// Queues a synthetic event behind those already queued.  Its time, global
// point (from the window and the local point) and click count are filled in
// as the system's would be: leave `when` 0 for "now".
void PostEvent(Event event);

// Puts key and mouse events into the system's own queue, as the system
// would deliver them, so they take the whole road: scancode, key code,
// modifiers, text and the pairing of a key with its text (event scripts and
// benchmarks).  The key's modifiers are the modifier:: bits.
void InjectSystemKey(Window* window, uint8_t key_code, bool down, uint16_t modifiers,
                     const std::string& text = {});
void InjectSystemMouse(Window* window, EventKind kind, Point local, uint16_t modifiers = 0);
// Text typed without a key of its own (an input method's, a character the
// layout has no key for), as the system delivers it: UTF-8, at most 31
// bytes.
void InjectSystemText(Window* window, const std::string& text);
// A turn of the mouse wheel over a window point (notches; right and away
// from the user positive), as the window system would report it.
void InjectSystemWheel(Window* window, Point local, int32_t notches_h, int32_t notches_v, uint16_t modifiers = 0);

// Ends a wait of WaitNextEvent from any thread: the loop sees a Wake event.
void Wake();

// Timers of the main thread.  The callback runs once at delay_ms from now,
// then every interval_ms when that is not 0.  Answers the timer's number.
using TimerCallback = std::function<void()>;
uint64_t AddTimer(uint32_t delay_ms, uint32_t interval_ms, TimerCallback callback);
void CancelTimer(uint64_t timer);
// Milliseconds until the next timer falls due, or UINT32_MAX when none.
uint32_t MillisecondsToNextTimer();
// Runs the timers that are due now; answers how many ran.
int RunDueTimers();

// The mouse as the last event taken from the stream left it.
Point GlobalMouse();
bool MouseButtonDown();
// The keys held down now, as the key events have told them: bit k mod 8 of
// byte k div 8 for virtual key code k.
void ReadHeldKeys(uint8_t keys[16]);
// The modifier:: bits of the modifier keys held down now.
uint16_t HeldModifiers();

// The double-click time (ticks) and distance (pixels) of the click counting.
inline constexpr uint32_t kDoubleClickTicks = 30;
inline constexpr int32_t kDoubleClickDistance = 4;

// A window is going: its queued events are dropped, so nothing reaches a
// window that is gone.
void DropEventsOfWindow(const Window* window);

// Forgets queued synthetic events, the click counting and the mouse state
// (between tests).
void ResetEventState();

}  // namespace zelk::os
