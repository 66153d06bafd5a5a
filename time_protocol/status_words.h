// The words of horavane-cmd's status file that the worker window reads back, and of the status line, named once
// so that both programs and both roads write and look for the same text.
#pragma once

namespace StatusWords {
inline constexpr char kCompleted[] = "The command completed successfully.";
inline constexpr char kCurrentTimeAt[] = "Current time at ";
inline constexpr char kSystemError[] = "System error";
inline constexpr char kCorrectedBy[] = "Clock corrected by ";
inline constexpr char kAlreadyRight[] = "Clock already right";
inline constexpr char kNotSet[] = "Clock not set: ";
// The status line when no server answered a synchronization within its limit.
inline constexpr char kNoAnswerInTime[] = "Clock not set: the time server did not answer in time";
// Stands in the status file while a run's correction is with the clock service, which may be waiting for a
// password: the run is alive and its result is still to come.
inline constexpr char kWaitingForClockService[] = "Waiting for the clock service to set the clock.";
} // namespace StatusWords
