#pragma once
// How the program's drop targets take a drop: as a copy or a link, never as a move, since a source that is
// told "moved" deletes its original (the user's file).

class QDropEvent;

// Accepts the drag or drop with the proposed action when it is a copy or a link, else with copy or link where
// the source offers one; false, and nothing accepted, when it offers neither.
bool AcceptAsCopyOrLink(QDropEvent* Event);
