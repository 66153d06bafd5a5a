// A computer on the local network: SNTP, else the Time Protocol, on each of its addresses.
#pragma once

#include "time_protocol/sample.h"
#include "time_protocol/sntp_exchange.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <functional>

namespace LocalRoad {
struct Ports {
    quint16 sntp = 123;
    quint16 time = 37;
};

// About two seconds for each network step: the name lookup, the SNTP exchange, the connection, the reply.
constexpr int kStepMs = 2000;

// This computer's time in Unix microseconds, read when a request leaves and when a reply has come.
using Clock = std::function<qint64()>;
// A host's addresses within `ms`; why when there are none.
using Lookup = std::function<QList<QHostAddress>(const QString& host, int ms, QString* why)>;
QList<QHostAddress> systemLookup(const QString& host, int ms, QString* why);

// The computer's sample, by SNTP ("SNTP") or else the Time Protocol ("Time Protocol"); why when neither answers.
Sample ask(const QString& host, const Ports& ports, int stepMs = kStepMs, const Clock& nowUsec = Sntp::systemNowUsec,
           const Lookup& lookup = systemLookup);
} // namespace LocalRoad
