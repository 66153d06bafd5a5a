// The exchanges of the local road, each bounded in time.
#include "time_protocol/local_road.h"

#include "time_protocol/net_io.h"
#include "time_protocol/road.h"
#include "time_protocol/sntp_exchange.h"
#include "time_protocol/time_reply.h"

#include <QElapsedTimer>
#include <QStringList>

namespace LocalRoad {
namespace {
Sample timeProtocolFailure(const QString& why) {
    return Sample::failed(Road::kTimeProtocol, why);
}

Sample askTimeProtocol(const QHostAddress& address, quint16 port, int ms, const Clock& nowUsec) {
    // From before the connection: the server may send its value and close at once, and the value must fall
    // inside the round trip for the sample's uncertainty to hold.
    QElapsedTimer clock;
    clock.start();
    NetIo::Fd fd;
    switch (NetIo::connectWithin({NetIo::endpoint(address, port)}, clock, ms, &fd)) {
    case NetIo::Connect::Silent:
        return timeProtocolFailure(QStringLiteral("no connection in time"));
    case NetIo::Connect::Refused:
        return timeProtocolFailure(QStringLiteral("Connection refused"));
    case NetIo::Connect::Connected:
        break;
    }
    QElapsedTimer reading;
    reading.start();
    QByteArray bytes;
    QString why;
    const NetIo::Read read = NetIo::readUntilClosed(fd.get(), TimeReply::kKeptBytes, reading, ms, &bytes, &why);
    const qint64 roundTripUsec = clock.nsecsElapsed() / 1000;
    const qint64 closedUsec = nowUsec();
    if (read == NetIo::Read::Failed)
        return timeProtocolFailure(why);
    if (read == NetIo::Read::TimedOut)
        return timeProtocolFailure(QStringLiteral("the server did not close in time"));
    Sample sample = TimeReply::sample(bytes, closedUsec, roundTripUsec);
    if (!sample.ok)
        sample.why = QStringLiteral("Time Protocol: ") + sample.why;
    return sample;
}
} // namespace

QList<QHostAddress> systemLookup(const QString& host, int ms, QString* why) {
    QList<QHostAddress> found;
    for (const NetIo::Endpoint& e : NetIo::lookup(host, 0, ms, why))
        found << e.host();
    return found;
}

Sample ask(const QString& host, const Ports& ports, int stepMs, const Clock& nowUsec, const Lookup& lookup) {
    Sample none;
    const QList<QHostAddress> addresses = lookup(host, stepMs, &none.why);
    if (addresses.isEmpty())
        return none;
    // Further addresses (IPv4 beside IPv6, say) only while the first step's time is not used up: a refusing
    // address costs nothing, a silent one its time limits.
    QElapsedTimer elapsed;
    elapsed.start();
    QStringList reasons;
    for (const QHostAddress& address : addresses) {
        if (!reasons.isEmpty() && elapsed.elapsed() >= stepMs)
            break;
        const Sample sntp = Sntp::exchange(address, ports.sntp, stepMs, nowUsec);
        if (sntp.ok)
            return sntp;
        const Sample tp = askTimeProtocol(address, ports.time, stepMs, nowUsec);
        if (tp.ok)
            return tp;
        reasons << address.toString() + QStringLiteral(": ") + sntp.why + QStringLiteral("; ") + tp.why;
    }
    none.why = reasons.join(QStringLiteral(", "));
    return none;
}
} // namespace LocalRoad
