// Windows ends a console program by its own events, not by signals a file operation
// could hold back: nothing stands by.
#include "base/SignalStandby.h"

void StartSignalStandby() {}

SignalsToStandby::SignalsToStandby() : Old{} {}

SignalsToStandby::~SignalsToStandby() = default;
