#pragma once

#include "ui/control.h"

namespace app {

// The play meter `playCountMC`: five fixed lamps and the extra lamps ex6..ex10. init(count)
// shows ex<N> for N <= count; the state k + 1 lights k lamps.
void playMeterInit(ui::Control& meter, int count);
void addPlayMeter(ui::Control& parent, double x, double y);

}  // namespace app

namespace app {
// Sets the meter's state and lights its first state - 1 lamps (lamp state 2 lit, 1 dark).
void playMeterSetState(ui::Control& meter, int state);
}  // namespace app
