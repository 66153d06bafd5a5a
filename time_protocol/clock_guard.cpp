// The guards against an implausible or surprising clock step.
#include "time_protocol/clock_guard.h"

#include "platform/date_text.h"

#include <QLocale>
#include <cstdlib>

namespace ClockGuard {
namespace {
// Shared by judge's unattended refusal and declinedText, so both give the expiry in this
// computer's local time.
QString expiredText(const QDateTime& certificateExpiredUtc) {
    return QStringLiteral("Clock not set: the server's certificate expired on ") +
           DateText::generalDate(certificateExpiredUtc.toLocalTime());
}

// Microseconds to seconds with one decimal and a sign: 1500000 gives "+1.5 s", -2500000 gives
// "-2.5 s", and zero counts as positive, giving "+0.0 s".
QString secondsText(qint64 usec) {
    const double seconds = static_cast<double>(usec) / 1e6;
    return (usec >= 0 ? QStringLiteral("+") : QString()) + QString::number(seconds, 'f', 1) + QStringLiteral(" s");
}
} // namespace

Verdict judge(const QDateTime& serverUtc, qint64 correctionUsec, bool userStarted, const QDate& build,
              const QDateTime& certificateExpiredUtc) {
    // Checked before everything else, so a server time before the build day is refused even when a
    // person started the synchronization, and whatever the certificate says.
    if (!serverUtc.isValid() || serverUtc < QDateTime(build, QTime(0, 0), Qt::UTC))
        return {Step::Refuse, QStringLiteral("Clock not set: the server's time ") +
                                  DateText::generalDate(serverUtc.toLocalTime()) +
                                  QStringLiteral(" is before this program was built")};
    // An expired certificate sends any step, however small, to a person, so the size check below
    // is never reached.
    if (certificateExpiredUtc.isValid()) {
        if (!userStarted)
            return {Step::Refuse, expiredText(certificateExpiredUtc)};
        return {Step::Confirm, {}};
    }
    // The limit is 1000 s, or 1000000000 µs, in either direction: a step of exactly 1000 s is
    // still applied without asking.
    if (std::llabs(correctionUsec) <= kLargeStepSeconds * 1000000)
        return {Step::Apply, {}};
    if (!userStarted)
        return {Step::Refuse, QStringLiteral("Clock not set: a step of ") + secondsText(correctionUsec) +
                                  QStringLiteral(" is too large for an automatic synchronization")};
    return {Step::Confirm, {}};
}

QString largeStepQuestion(const QDateTime& serverUtc, qint64 correctionUsec, const QDateTime& certificateExpiredUtc) {
    const QDateTime server = serverUtc.toLocalTime();
    // The correction is the server's time minus this clock's, so this clock's reading is the
    // server's time less it: a correction of +90000000 µs shows this clock 90 s behind.
    const QDateTime here = server.addMSecs(-correctionUsec / 1000);
    const QString expired =
        certificateExpiredUtc.isValid()
            ? QStringLiteral("The time server's certificate expired on %1 by this computer's clock; it is valid only "
                             "at the server's time.\n")
                  .arg(DateText::generalDate(certificateExpiredUtc.toLocalTime()))
            : QString();
    return expired +
           QStringLiteral("The time server says it is %1.\nThis computer's clock says %2.\nThe difference is %3.\n\n"
                          "Set the clock to the server's time?")
               .arg(DateText::generalDate(server), DateText::generalDate(here), secondsText(correctionUsec));
}

// Follows judge's two Confirm cases, with the expired certificate taking precedence over the step
// size.
QString declinedText(qint64 correctionUsec, const QDateTime& certificateExpiredUtc) {
    if (certificateExpiredUtc.isValid())
        return expiredText(certificateExpiredUtc) + QStringLiteral(", and the step was not confirmed");
    return QStringLiteral("Clock not set: a step of ") + secondsText(correctionUsec) +
           QStringLiteral(" was not confirmed");
}

QString automaticSyncQuestion() {
    return QStringLiteral("The clock was not set because automatic time synchronization (NTP) is switched on, "
                          "so the system keeps the clock itself.\n\n"
                          "Switch automatic time synchronization off so that Horavane keeps the clock?");
}
} // namespace ClockGuard
