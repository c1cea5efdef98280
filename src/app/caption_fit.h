// Fixed captions made to fit the room the form gives them.
#pragma once

#include "app/label.h"
#include "app/panel.h"

namespace lakereport::gui {

/// Makes a fixed caption fit the room it has by lowering its font's pixel
/// size one step at a time (never below 6 pixels). A label's room reaches
/// from its left edge to the first sibling that starts to its right on the
/// same rows, or else to the edge of its parent; a panel's room is its
/// caption_rect. Does nothing when the caption fits already, as it does in
/// "MS Sans Serif" and in "Liberation Sans".
void fit_caption_to_room(TLabel& label);
void fit_caption_to_room(TPanel& panel);

/// The room a label's caption has: the widths as described above.
int caption_room(const TLabel& label);

}  // namespace lakereport::gui
