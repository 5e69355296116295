// The X11 adjunct: what SDL does not offer under X11, through a display
// connection of our own: the PNG image flavour of the clipboard (offered to
// other programs and taken from them) and the bell.  Every call does nothing
// (and answers false or nothing) under any other video driver.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk::os {

// Takes the clipboard selection, offering the text (when has_text) and the
// PNG image; false when the adjunct cannot (not X11).
bool X11OfferClipboard(const std::string& utf8_text, bool has_text,
                       const std::vector<uint8_t>& png);
// True while the adjunct holds the clipboard selection.
bool X11OwnsClipboard();
// The adjunct no longer holds what the store has (SDL took the selection).
void X11ForgetClipboard();
// Remembers the selection owner SDL made for our text, so we never ask our
// own process for the clipboard (it would not answer while we wait).
void X11NoteOwnTextOwner();
// The PNG image another program offers on the clipboard, when any.
std::optional<std::vector<uint8_t>> X11ReadClipboardPng();
// Answers other programs' requests for the selection we hold; called by the
// event loop whenever it looks for events.
void X11ServeClipboard();
// The connection broke (LoseWindowSystem): the adjunct never uses it, nor
// opens another.
void X11ForgetAdjunct();
// The adjunct's connection to the server (to wait on), -1 when none.
int X11AdjunctConnection();
// Rings the bell; false when the adjunct cannot.
bool X11Bell();
// The names of the keyboard layout the X server uses (its _XKB_RULES_NAMES:
// rules, model, layout, variant, options); nothing when not X11 or unset.
std::optional<std::vector<std::string>> X11KeyboardLayoutNames();

}  // namespace zelk::os
