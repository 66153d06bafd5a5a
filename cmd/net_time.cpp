// "net time": this program's lookup, the engine's local road and the status line it writes.
#include "cmd/net_time.h"

#include "cmd/avahi.h"
#include "platform/clock_service.h"
#include "platform/program_options.h"
#include "time_protocol/port_setting.h"
#include "time_protocol/road.h"
#include "time_protocol/status_file.h"
#include "time_protocol/sync_engine.h"

#include <QHostAddress>

namespace NetTime {
namespace {
// Avahi answers from its cache or after one mDNS query; a second is plenty on a local network.
constexpr int kAvahiMs = 1000;

// A single-label name that the system resolver does not know is asked of Avahi as NAME.local: "net view" lists
// mDNS hosts by that short name when the whole name would not fit its entry.
QList<QHostAddress> resolveThroughAvahi(const QString& host, QString* why) {
    if (host.contains(QLatin1Char('.')))
        return {};
    QString avahiWhy;
    const QHostAddress address = Avahi::resolveHostName(host + QStringLiteral(".local"), kAvahiMs, &avahiWhy);
    if (address.isNull()) {
        *why += QStringLiteral("; ") + avahiWhy;
        return {};
    }
    why->clear();
    return {address};
}

QList<QHostAddress> resolve(const QString& host, int ms, QString* why) {
    const QList<QHostAddress> found = LocalRoad::systemLookup(host, ms, why);
    return found.isEmpty() ? resolveThroughAvahi(host, why) : found;
}
} // namespace

Ports portsFromEnvironment() {
    return {PortSetting::environment().ntpPort, PortSetting::environment().timePort};
}

Earlier earlierOutcome(const QString& output) {
    const StatusFile::Report report = StatusFile::read(output);
    if (!report.gaveTime)
        return {};
    if (report.kind == StatusFile::Report::Kind::Corrected)
        return {Earlier::Kind::Corrected, output};
    if (report.kind == StatusFile::Report::Kind::NotPermitted)
        return {Earlier::Kind::Refused, output};
    return {};
}

Result run(const QString& host, ClockService& clock, const Ports& ports, bool userStarted,
           const std::function<void()>& handingOver, qint64 settledUsec, const Clock& nowUsec) {
    using Kind = StatusFile::Report::Kind;
    SyncEngine::Services services;
    services.nowUsec = nowUsec;
    services.clock = [&clock]() -> ClockService& { return clock; };
    services.buildDate = programBuildDate;
    // No `ask`: nobody is asked; the /yes of a user-started run stands for agreeing to a large step, and a timer's
    // run refuses one.
    SyncEngine engine(services);
    engine.setSntpPort(ports.sntp);
    engine.setTimePort(ports.time);
    engine.setLocalLookup(resolve);
    const SyncOutcome outcome =
        engine.synchronizeLocal(host, userStarted ? Starter::Person : Starter::Timer, settledUsec, handingOver);
    StatusFile::Report report;
    report.host = host;
    if (!outcome.sample.ok) {
        report.kind = Kind::NotReached;
        report.line = QStringLiteral("\\\\") + host + QStringLiteral(" did not give the time: ") + outcome.sample.why;
        return {StatusFile::write(report)};
    }
    report.serverTime = outcome.sample.serverUtc;
    // An answer that never reached the clock step was refused before it.
    const ClockStep::Result step = outcome.step.value_or(ClockStep::Result{});
    switch (step.kind) {
    case ClockStep::Result::Kind::Corrected:
        report.kind = Kind::Corrected;
        report.line = Road::outcomeText(outcome.sample);
        break;
    case ClockStep::Result::Kind::AlreadyRight: {
        Sample settled = outcome.sample;
        settled.uncertaintyUsec = step.settledUsec;
        report.kind = Kind::AlreadyRight;
        report.line = Road::outcomeText(settled);
        break;
    }
    case ClockStep::Result::Kind::Refused:
    case ClockStep::Result::Kind::Declined:
        report.kind = Kind::Refused;
        report.line = outcome.why;
        break;
    case ClockStep::Result::Kind::NotPermitted:
        report.kind = Kind::NotPermitted;
        report.line = outcome.why;
        break;
    }
    if (outcome.kind != SyncOutcome::Kind::Corrected)
        return {StatusFile::write(report)};
    return {StatusFile::write(report), true, outcome.sample.uncertaintyUsec};
}
} // namespace NetTime
