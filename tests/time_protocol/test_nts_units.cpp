// The NTS units without a network: the key exchange reader, AES-SIV against a reference built from AES and CMAC,
// and the NTP request, reply and exchange over a scripted link.
#include "time_protocol/aes_siv.h"
#include "time_protocol/net_io.h"
#include "time_protocol/nts.h"
#include "time_protocol/nts_ke.h"
#include "time_protocol/nts_packet.h"
#include "time_protocol/sntp.h"

#include <QTest>
#include <QtEndian>

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

using NtsKe::record;
using NtsPacket::field;

// Qt Test runs each slot in turn; a slot with a matching `_data` slot runs once per row of that
// table and reads the row's columns through QFETCH, so the column names and types in both slots
// must agree.
class TestNtsUnits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keAnswer_data();
    void keAnswer();
    void keAnswerInPieces();
    void aesSiv_data();
    void aesSiv();
    void request_data();
    void request();
    void reply_data();
    void reply();
    void exchangeOverAFakeLink_data();
    void exchangeOverAFakeLink();
};

namespace {
// Narrows to quint16 before encoding, so a value above 65535 would wrap; every caller here passes
// small lengths, types or codes.
QByteArray be16(int v) {
    return NtsKe::bigEndian16(static_cast<quint16>(v));
}
// Removes the spaces first, so that long hex strings can be grouped in words of four or eight
// digits for reading.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// RFC 5297's S2V and CTR from plain AES and CMAC, to check the one cipher call against the published vectors.
QByteArray cmac(const QByteArray& key, const QByteArray& data) {
    // One AES block of output; the MAC call reads exactly 16 key bytes, so callers pass a 16-byte
    // half of the SIV key.
    QByteArray out(16, '\0');
    gnutls_hmac_fast(GNUTLS_MAC_AES_CMAC_128, key.constData(), 16, data.constData(), size_t(data.size()), out.data());
    return out;
}
// Doubling in GF(2^128): each byte shifts left one bit and takes the top bit of the next byte as
// its low bit; if the input's top bit was set, the last byte is xored with 0x87. Example: 80 00 …
// 00 shifts to all zeros, then ends in 87.
QByteArray dbl(const QByteArray& in) {
    QByteArray out(16, '\0');
    for (int i = 0; i < 16; ++i)
        out[i] = char((uchar(in[i]) << 1) | (i < 15 ? uchar(in[i + 1]) >> 7 : 0));
    if (uchar(in[0]) & 0x80)
        out[15] = char(uchar(out[15]) ^ 0x87);
    return out;
}
// `a` is taken by value and returned, so the caller's array is untouched; `b` is xored in starting
// at `at` and must fit inside `a`.
QByteArray xored(QByteArray a, const QByteArray& b, int at = 0) {
    for (int i = 0; i < b.size(); ++i)
        a[at + i] = char(a[at + i] ^ b[i]);
    return a;
}
// Returns the 16-byte synthetic IV followed by the ciphertext, as long as the plaintext. The first
// key half drives S2V through CMAC and the second drives the counter-mode keystream, so the key
// must be 32 bytes.
QByteArray referenceSiv(const QByteArray& key, const QList<QByteArray>& associated, const QByteArray& plaintext) {
    const QByteArray k1 = key.left(16), k2 = key.mid(16);
    // S2V starts from the CMAC of a zero block; each associated string then doubles the running
    // value and xors in its own CMAC, so an empty list leaves just that starting value.
    QByteArray d = cmac(k1, QByteArray(16, '\0'));
    for (const QByteArray& s : associated)
        d = xored(dbl(d), cmac(k1, s));
    QByteArray t;
    // At least one block: d is xored into the last 16 bytes. Shorter: the plaintext gets 0x80 and
    // zeros to fill one block, then is xored with the doubled d. Example: the 14-byte A.1
    // plaintext becomes 15 bytes with 0x80, then one zero; an empty plaintext becomes 0x80 and 15
    // zeros.
    if (plaintext.size() >= 16) {
        t = xored(plaintext, d, plaintext.size() - 16);
    } else {
        QByteArray padded = plaintext + '\x80';
        padded.append(16 - padded.size(), '\0');
        t = xored(dbl(d), padded);
    }
    const QByteArray v = cmac(k1, t);
    QByteArray q = v;
    // Only the counter copy has these two top bits cleared; the tag `v` returned to the caller
    // keeps them.
    q[8] = char(q[8] & 0x7F);
    q[12] = char(q[12] & 0x7F);
    QByteArray stream;
    // Adds the block number to the big-endian value of the last four bytes, wrapping mod 2^32
    // without carrying into byte 11. An empty plaintext runs no iteration and leaves the stream
    // empty.
    for (quint32 block = 0; stream.size() < plaintext.size(); ++block) {
        QByteArray counter = q;
        quint32 low = (quint32(uchar(counter[12])) << 24 | uchar(counter[13]) << 16 | uchar(counter[14]) << 8 |
                       uchar(counter[15])) +
                      block;
        for (int i = 0; i < 4; ++i)
            counter[12 + i] = char(low >> (24 - 8 * i));
        // A single AES block is got through CBC: with the counter as IV, encrypting one zero block
        // yields the encryption of the counter itself.
        gnutls_cipher_hd_t aes;
        gnutls_datum_t k{reinterpret_cast<uchar*>(const_cast<char*>(k2.constData())), 16};
        gnutls_datum_t iv{reinterpret_cast<uchar*>(counter.data()), 16};
        gnutls_cipher_init(&aes, GNUTLS_CIPHER_AES_128_CBC, &k, &iv);
        QByteArray out(16, '\0');
        gnutls_cipher_encrypt2(aes, QByteArray(16, '\0').constData(), 16, out.data(), 16);
        gnutls_cipher_deinit(aes);
        stream += out;
    }
    // Only as many keystream bytes as plaintext are used, so the last block may be cut short.
    return v + xored(plaintext, stream.left(plaintext.size()));
}

// With the default 24 bytes a cookie field is 4 + 24 = 28 bytes, written 0x1c in the hand-built
// replies.
QByteArray cookie(char fill, int size = 24) {
    return QByteArray(size, fill);
}
// Two different keys, one per direction, so a reply sealed with the wrong one must fail to open.
const QByteArray kC2s(32, '\x11');
const QByteArray kS2c(32, '\x22');

// A server's reply written out byte by byte and sealed by the reference cipher, so that the reader is not
// checked only against its own writer.
QByteArray writtenOutReply() {
    // 0x24 is leap 0, version 4, mode 4, and stratum is 1. Root delay and dispersion are 16.16
    // fixed point: 0x8000 is 0.5 s and 0x4000 is 0.25 s. The originate equals the transmit that
    // reply() gives its request, and the last field is 0x24 = 36 bytes: a 4-byte header plus the
    // 32-byte identifier of that request.
    QByteArray packet = hex("24 01 03 e7 00008000 00004000 47505300 00000000 00000000 11223344 55667788 e96b1e80 "
                            "00000000 e96b1e80 80000000 0104 0024") +
                        QByteArray(32, 'u');
    const QByteArray nonce(16, 's');
    // Two cookie fields, each 0x1c = 28 bytes, 56 in all.
    const QByteArray inner = hex("0204 001c") + cookie('a') + hex("0204 001c") + cookie('b');
    // The associated strings are the packet up to the authenticator and then the nonce, with the
    // nonce last, the same order aesSiv_data uses for the cipher call.
    const QByteArray sealed = referenceSiv(kS2c, {packet, nonce}, inner);
    // Authenticator field of 0x60 = 96 bytes: 4 header, 2 nonce length (0x10 = 16), 2 ciphertext
    // length (0x48 = 72 = 16-byte tag + 56 bytes), then 16 + 72 bytes.
    return packet + hex("0404 0060 0010 0048") + nonce + sealed;
}

// A server's reply to `request`, good but for `change`.
QByteArray replyTo(const NtsPacket::Request& request, const QString& change) {
    // A 48-byte header built once, then bent by the one `change` named; any unknown change gives
    // the good reply.
    QByteArray packet(48, '\0');
    // 0x24 is a version 4 server; 0x23 keeps version 4 but is client mode 3; 0xE4 is a server with
    // leap bits 3.
    packet[0] = change == "mode 3" ? 0x23 : change == "leap 3" ? char(0xE4) : 0x24;
    // Stratum 0 makes the reference identifier a kiss code; reply_data expects only NTSN to count
    // as a refusal of this request.
    packet[1] = change.startsWith("ntsn") || change.startsWith("kiss") ? 0 : 1;
    packet.replace(12, 4, change.startsWith("ntsn") ? "NTSN" : change.startsWith("kiss") ? "RATE" : "GPS\0");
    // Echoing the request's transmit is what ties the reply to it; adding one makes it answer some
    // other request.
    const quint64 originate = qToBigEndian(change == "originate" ? request.transmit + 1 : request.transmit);
    packet.replace(24, 8, reinterpret_cast<const char*>(&originate), 8);
    packet.replace(4, 8, hex("00008000 00004000")); // root delay 0.5 s, root dispersion 0.25 s
    // The receive timestamp is fixed; a zero transmit timestamp below is reported as carrying no
    // time.
    packet.replace(32, 8, hex("e96b1e8000000000"));
    packet.replace(40, 8, hex(change == "zero transmit" ? "0000000000000000" : "e96b1e8080000000"));
    // An unknown plain field before the identifier; it is still covered as associated data, and
    // reply_data expects it accepted.
    if (change == "extra field")
        packet += field(0x7777, "opaque");
    // "ntsn wrong uid" also ends with "wrong uid", so the NTSN variant gets the wrong identifier
    // too.
    if (change != "no uid" && change != "ntsn no uid")
        packet +=
            field(NtsPacket::UniqueIdentifier, change.endsWith("wrong uid") ? QByteArray(32, 'w') : request.uniqueId);
    // Length 6 is not a multiple of 4; the next change claims 64 bytes where only 4 follow.
    if (change == "bad length")
        packet += be16(0x7777) + be16(6) + "abcd";
    if (change == "long field")
        packet += be16(0x7777) + be16(64) + "abcd";
    QByteArray inner;
    // Cookies are filled 'a', 'b', …; nine cookies run to 'i', one more than the reader keeps.
    for (int i = 0; i < (change == "nine cookies" ? 9 : 2); ++i)
        inner += field(NtsPacket::Cookie, cookie(char('a' + i)));
    // A type-1 inner field with length 3, shorter than a field header.
    if (change == "bad inner")
        inner += be16(1) + be16(3);
    QByteArray auth;
    // Everything appended so far, including the odd fields, becomes associated data, so changes
    // made after this call break the seal. On failure the reply is empty.
    if (!NtsPacket::seal(packet, change == "c2s key" ? kC2s : kS2c, QByteArray(16, 's'), inner, &auth))
        return {};
    // Flips one bit in the last byte of the sealed data.
    if (change == "tampered")
        auth[auth.size() - 1] = char(auth[auth.size() - 1] ^ 0x40);
    // Replaced by a field with nonce length 0 and 16 bytes that were never sealed.
    if (change == "empty nonce")
        auth = field(NtsPacket::Authenticator, be16(0) + be16(16) + QByteArray(16, 'x'));
    // Bytes 6 and 7 of the authenticator are the ciphertext length; 0x7FFF points far past the
    // field.
    if (change == "long ciphertext")
        auth.replace(6, 2, be16(0x7FFF));
    // Byte 45 lies in the transmit timestamp, so the time stays non-zero and only the seal over
    // the header catches it.
    if (change == "tampered header")
        packet[45] = char(packet[45] ^ 0x01);
    // NTSN replies here carry no authenticator at all.
    if (!change.startsWith("ntsn") && change != "no authenticator")
        packet += auth;
    if (change == "field after")
        packet += field(0x7777, "late");
    // One byte short of the 48-byte header.
    if (change == "short")
        packet.truncate(47);
    return packet;
}

// Replies written for the request that was sent; "icmp" and "error" stand for what the socket reports instead.
class ScriptedLink : public NetIo::DatagramLink {
public:
    // Makes `send` report failure after it has still recorded the request.
    bool sendFails = false;
    // Consumed one entry per `receive`: "icmp", "error", or a change name passed to replyTo.
    QStringList script;
    // Records the transmit timestamp and the body of the first field, the request's unique
    // identifier, so that each scripted reply answers the request actually sent; with no fields,
    // `value(0)` yields an empty body.
    bool send(const QByteArray& bytes) override {
        QList<NtsPacket::Field> list;
        NtsPacket::fields(bytes, NtsPacket::kHeaderSize, &list);
        m_request.transmit = Sntp::timestampAt(bytes, Sntp::kTransmitAt);
        m_request.uniqueId = list.value(0).body;
        return !sendFails;
    }
    // The timeout is ignored; an empty script returns a default Received, which the exchange
    // reports as no answer.
    Received receive(int) override {
        if (script.isEmpty())
            return {};
        const QString next = script.takeFirst();
        if (next == "icmp")
            return {Received::Kind::Refused, {}, QStringLiteral("refused")};
        if (next == "error")
            return {Received::Kind::Error, {}, QStringLiteral("No route to host")};
        return {Received::Kind::Datagram, replyTo(m_request, next), {}};
    }

private:
    NtsPacket::Request m_request;
};
} // namespace

void TestNtsUnits::keAnswer_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("cookies");
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("why");
    // Protocol 0 and algorithm 15 are the values the reader accepts; both are marked critical
    // while cookies are not.
    const QByteArray proto = record(NtsKe::NextProtocol, true, be16(0));
    const QByteArray aead = record(NtsKe::Aead, true, be16(15));
    const QByteArray c = record(NtsKe::NewCookie, false, cookie('c'));
    const QByteArray eom = record(NtsKe::EndOfMessage, true, {});
    // NtsKe::request() already ends in an end-of-message record, so the reader stops before the
    // cookie and reports the missing cookie rather than the bytes after.
    QTest::newRow("our own request as an answer") << NtsKe::request() + c << false << 0 << "" << 0 << "no cookie";
    QTest::newRow("plain answer") << proto + aead + c + eom << true << 1 << "" << 0 << "";
    QTest::newRow("server and port") << proto + aead + c + record(NtsKe::Server, true, "ntp.example") +
                                            record(NtsKe::Port, true, be16(1234)) + eom
                                     << true << 1 << "ntp.example" << 1234 << "";
    QByteArray twelve;
    for (int i = 0; i < 12; ++i)
        twelve += record(NtsKe::NewCookie, false, cookie(char('a' + i)));
    QTest::newRow("twelve cookies keep eight") << proto + aead + twelve + eom << true << 8 << "" << 0 << "";
    QTest::newRow("unknown non-critical skipped")
        << proto + record(0x4321, false, "xyz") + aead + c + eom << true << 1 << "" << 0 << "";
    // 0x4321 is 17185 in decimal, the number the message gives.
    QTest::newRow("unknown critical") << proto + record(0x4321, true, "xyz") + aead + c + eom << false << 0 << "" << 0
                                      << "unknown critical record (type 17185)";
    QTest::newRow("error record") << record(NtsKe::Error, true, be16(1)) + eom << false << 0 << "" << 0 << "error 1";
    QTest::newRow("warning record") << proto + aead + record(NtsKe::Warning, true, be16(7)) + c + eom << false << 0
                                    << "" << 0 << "warning 7";
    QTest::newRow("another protocol") << record(NtsKe::NextProtocol, true, be16(0x8001)) + aead + c + eom << false << 0
                                      << "" << 0 << "another protocol";
    // An empty protocol list is treated like a list without protocol 0.
    QTest::newRow("empty protocol list") << record(NtsKe::NextProtocol, true, {}) + aead + c + eom << false << 0 << ""
                                         << 0 << "another protocol";
    QTest::newRow("another algorithm") << proto + record(NtsKe::Aead, true, be16(30)) + c + eom << false << 0 << "" << 0
                                       << "another algorithm";
    QTest::newRow("no protocol") << aead + c + eom << false << 0 << "" << 0 << "no protocol";
    QTest::newRow("no algorithm") << proto + c + eom << false << 0 << "" << 0 << "no algorithm";
    QTest::newRow("no cookie") << proto + aead + eom << false << 0 << "" << 0 << "no cookie";
    QTest::newRow("missing end") << proto + aead + c << false << 0 << "" << 0 << "ended before";
    QTest::newRow("cut in a record") << proto + aead + c.left(10) << false << 0 << "" << 0 << "ended before";
    QTest::newRow("bytes after the end") << proto + aead + c + eom + "x" << false << 0 << "" << 0 << "more after";
    QTest::newRow("empty cookie") << proto + aead + record(NtsKe::NewCookie, false, {}) + eom << false << 0 << "" << 0
                                  << "cookie of 0 bytes";
    QTest::newRow("huge cookie") << proto + aead + record(NtsKe::NewCookie, false, cookie('h', 5000)) + eom << false
                                 << 0 << "" << 0 << "cookie of 5000 bytes";
    QTest::newRow("port zero") << proto + aead + c + record(NtsKe::Port, true, be16(0)) + eom << false << 0 << "" << 0
                               << "no port";
    QTest::newRow("server with a space") << proto + aead + c + record(NtsKe::Server, true, "a b") + eom << false << 0
                                         << "" << 0 << "no host name";
    // Each 1004-byte record grows the stream until it passes kMaxAnswer, so the reader must refuse
    // on size before reaching the end.
    QByteArray flood = proto + aead;
    while (flood.size() <= NtsKe::kMaxAnswer)
        flood += record(NtsKe::NewCookie, false, cookie('f', 1000));
    QTest::newRow("endless cookies") << flood + eom << false << 0 << "" << 0 << "too long";
}

void TestNtsUnits::keAnswer() {
    QFETCH(QByteArray, stream);
    QFETCH(bool, ok);
    QFETCH(int, cookies);
    QFETCH(QString, server);
    QFETCH(int, port);
    QFETCH(QString, why);
    // The whole stream is read in one call; per-byte feeding is checked by keAnswerInPieces.
    const NtsKe::Reader reader = NtsKe::read(stream);
    QCOMPARE(reader.state() == NtsKe::Reader::Done, ok);
    QVERIFY2(reader.why().contains(why), qPrintable(reader.why()));
    // `why` must be empty exactly when the reader is Done; for good rows the `contains("")` check
    // above always passes.
    QCOMPARE(reader.why().isEmpty(), ok);
    if (ok) {
        QCOMPARE(reader.answer().cookies.size(), cookies);
        QCOMPARE(reader.answer().server, server);
        QCOMPARE(int(reader.answer().port), port);
    }
}

void TestNtsUnits::keAnswerInPieces() {
    // TLS may hand the answer over a byte at a time; the reader must not care.
    const QByteArray stream = record(NtsKe::NextProtocol, true, be16(0)) + record(NtsKe::Aead, true, be16(15)) +
                              record(NtsKe::NewCookie, false, cookie('a')) +
                              record(NtsKe::NewCookie, false, cookie('b')) + record(NtsKe::EndOfMessage, true, {});
    NtsKe::Reader reader;
    // Every byte but the last must ask for more, and the last must finish.
    for (int i = 0; i < stream.size(); ++i)
        QCOMPARE(reader.feed(stream.mid(i, 1)), i + 1 < stream.size() ? NtsKe::Reader::More : NtsKe::Reader::Done);
    QCOMPARE(reader.answer().cookies, (QList<QByteArray>{cookie('a'), cookie('b')}));
    // 0x8001 is type 1 with the 0x8000 critical bit set; the request is protocol 0, algorithm 15
    // and an empty end record, all critical.
    QCOMPARE(NtsKe::request(), hex("8001 0002 0000 8004 0002 000f 8000 0000"));
}

void TestNtsUnits::aesSiv_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QList<QByteArray>>("associated"); // the last one is the nonce for the GnuTLS call
    QTest::addColumn<QByteArray>("plaintext");
    QTest::addColumn<QByteArray>("expected"); // empty: the reference decides
    const QByteArray key1 = hex("fffefdfc fbfaf9f8 f7f6f5f4 f3f2f1f0 f0f1f2f3 f4f5f6f7 f8f9fafb fcfdfeff");
    // One associated string and no nonce: this row checks only the reference against the published
    // output.
    QTest::newRow("RFC 5297 A.1 (reference)")
        << key1 << QList<QByteArray>{hex("10111213 14151617 18191a1b 1c1d1e1f 20212223 24252627")}
        << hex("11223344 55667788 99aabbcc ddee")
        << hex("85632d07 c6e8f37f 950acd32 0a2ecc93 40c02b96 90c4dc04 daef7f6a fe5c");
    QTest::newRow("RFC 5297 A.2 (reference)")
        << hex("7f7e7d7c 7b7a7978 77767574 73727170 40414243 44454647 48494a4b 4c4d4e4f")
        << QList<QByteArray>{hex("00112233 44556677 8899aabb ccddeeff deaddada deaddada ffeeddcc bbaa9988 "
                                 "77665544 33221100"),
                             hex("10203040 50607080 90a0"), hex("09f91102 9d74e35b d84156c5 635688c0")}
        << hex("74686973 20697320 736f6d65 20706c61 696e7465 78742074 6f20656e 63727970 74207573 696e6720 5349562d "
               "414553")
        << hex("7bdb6e3b 432667eb 06f4d14b ff2fbd0f cb900f2f ddbe4043 26601965 c889bf17 dba77ceb 094fa663 b7a3f748 "
               "ba8af829 ea64ad54 4a272e9c 485b62a3 fd5c0d");
    // Index 0 is the associated data and index 1 the nonce, as the cipher calls in aesSiv expect.
    const QList<QByteArray> adAndNonce{hex("10111213 14151617"), hex("09f91102 9d74e35b d84156c5 635688c0")};
    QTest::newRow("cipher: empty plaintext") << key1 << adAndNonce << QByteArray() << QByteArray();
    QTest::newRow("cipher: one block") << key1 << adAndNonce << QByteArray(16, 'p') << QByteArray();
    QTest::newRow("cipher: three blocks and a bit") << key1 << adAndNonce << QByteArray(50, 'q') << QByteArray();
    QTest::newRow("cipher: empty associated data")
        << key1 << QList<QByteArray>{QByteArray(), QByteArray(16, 'n')} << QByteArray(5, 'r') << QByteArray();
}

void TestNtsUnits::aesSiv() {
    QFETCH(QByteArray, key);
    QFETCH(QList<QByteArray>, associated);
    QFETCH(QByteArray, plaintext);
    QFETCH(QByteArray, expected);
    const QByteArray reference = referenceSiv(key, associated, plaintext);
    // Rows with an expected value test the reference alone; the others test the cipher against the
    // reference.
    if (!expected.isEmpty()) {
        QCOMPARE(reference.toHex(), expected.toHex());
        return;
    }
    QByteArray sealed, opened;
    // Argument order is key, nonce, associated data, plaintext.
    QVERIFY(AesSiv::seal(key, associated[1], associated[0], plaintext, &sealed));
    QCOMPARE(sealed.toHex(), reference.toHex());
    QVERIFY(AesSiv::open(key, associated[1], associated[0], sealed, &opened));
    QCOMPARE(opened, plaintext);
    // Every single-bit change in tag or ciphertext must be rejected.
    for (int i = 0; i < sealed.size(); ++i) {
        QByteArray flipped = sealed;
        flipped[i] = char(flipped[i] ^ 0x01);
        QVERIFY2(!AesSiv::open(key, associated[1], associated[0], flipped, &opened), qPrintable(QString::number(i)));
    }
    QVERIFY(!AesSiv::open(key, associated[1], associated[0] + 'x', sealed, &opened));
    QVERIFY(!AesSiv::open(key, QByteArray(), associated[0], sealed, &opened)); // would abort inside the cipher
    QVERIFY(!AesSiv::seal(key, QByteArray(), associated[0], plaintext, &sealed));
    // Only the first 16 key bytes: the 32-byte key size is required.
    QVERIFY(!AesSiv::seal(key.left(16), associated[1], associated[0], plaintext, &sealed));
    // Fifteen bytes are shorter than the tag.
    QVERIFY(!AesSiv::open(key, associated[1], associated[0], sealed.left(15), &opened));
}

void TestNtsUnits::request_data() {
    QTest::addColumn<int>("cookieSize");
    QTest::addColumn<int>("placeholders");
    QTest::newRow("after a key exchange") << 100 << 0;
    QTest::newRow("last cookie") << 100 << 7;
    // 23 is not a multiple of 4, so the cookie body is compared only over its first 23 bytes.
    QTest::newRow("odd cookie size is padded") << 23 << 2;
}

void TestNtsUnits::request() {
    QFETCH(int, cookieSize);
    QFETCH(int, placeholders);
    const NtsPacket::Request r = NtsPacket::request(cookie('k', cookieSize), placeholders, kC2s);
    // 0x23 is version 4, client mode 3, leap 0; every other byte up to the transmit timestamp is
    // zero.
    QCOMPARE(uchar(r.packet[0]), uchar(0x23));
    QCOMPARE(r.packet.mid(1, 39), QByteArray(39, '\0'));
    QCOMPARE(r.packet.mid(40, 8).toHex(), QByteArray::number(r.transmit, 16).rightJustified(16, '0'));
    QList<NtsPacket::Field> list;
    QVERIFY(NtsPacket::fields(r.packet, NtsPacket::kHeaderSize, &list));
    // Identifier, cookie, the placeholders, then the authenticator last.
    QCOMPARE(list.size(), 3 + placeholders);
    QCOMPARE(list[0].type, quint16(NtsPacket::UniqueIdentifier));
    QCOMPARE(list[0].body, r.uniqueId);
    QCOMPARE(r.uniqueId.size(), 32);
    QCOMPARE(list[1].type, quint16(NtsPacket::Cookie));
    QCOMPARE(list[1].body.left(cookieSize), cookie('k', cookieSize));
    for (int i = 0; i < placeholders; ++i) {
        QCOMPARE(list[2 + i].type, quint16(NtsPacket::CookiePlaceholder));
        // Placeholders match the padded cookie field, not the raw cookie size.
        QCOMPARE(list[2 + i].body.size(), list[1].body.size());
    }
    const NtsPacket::Field& auth = list.last();
    QCOMPARE(auth.type, quint16(NtsPacket::Authenticator));
    // `plaintext` starts as "x" so that an empty result proves open overwrote it.
    QByteArray nonce, sealed, plaintext("x");
    QVERIFY(NtsPacket::authenticatorParts(auth.body, &nonce, &sealed));
    QCOMPARE(nonce.size(), NtsPacket::kNonceSize);
    // The associated data is the packet up to the start of the authenticator field.
    QVERIFY(AesSiv::open(kC2s, nonce, r.packet.left(auth.at), sealed, &plaintext));
    QVERIFY(plaintext.isEmpty());
    QVERIFY(!AesSiv::open(kS2c, nonce, r.packet.left(auth.at), sealed, &plaintext));
    const NtsPacket::Request again = NtsPacket::request(cookie('k', cookieSize), placeholders, kC2s);
    // A new identifier and transmit timestamp for each request.
    QVERIFY(again.uniqueId != r.uniqueId);
    QVERIFY(again.transmit != r.transmit);
}

void TestNtsUnits::reply_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("cookies");
    QTest::addColumn<QString>("why");
    // Stored as ints so the table holds plain integers compared against `int(reply.kind)`.
    const int ignored = NtsPacket::Reply::Ignored, accepted = NtsPacket::Reply::Accepted,
              refused = NtsPacket::Reply::Refused;
    QTest::newRow("good") << "good" << accepted << 2 << "";
    QTest::newRow("written out byte by byte") << "written out" << accepted << 2 << "";
    QTest::newRow("nine cookies keep eight") << "nine cookies" << accepted << 8 << "";
    QTest::newRow("unencrypted field before") << "extra field" << accepted << 2 << "";
    QTest::newRow("tampered authenticator") << "tampered" << ignored << 0 << "authenticator is not valid";
    QTest::newRow("tampered header") << "tampered header" << ignored << 0 << "authenticator is not valid";
    QTest::newRow("sealed with the other key") << "c2s key" << ignored << 0 << "authenticator is not valid";
    QTest::newRow("nonce length zero") << "empty nonce" << ignored << 0 << "authenticator is not valid";
    QTest::newRow("lengths beyond the field") << "long ciphertext" << ignored << 0 << "authenticator is not valid";
    QTest::newRow("wrong unique identifier") << "wrong uid" << ignored << 0 << "identifier";
    QTest::newRow("no unique identifier") << "no uid" << ignored << 0 << "identifier";
    QTest::newRow("no authenticator") << "no authenticator" << ignored << 0 << "not authenticated";
    QTest::newRow("field after authenticator") << "field after" << ignored << 0 << "not authenticated";
    QTest::newRow("field length not a multiple of 4") << "bad length" << ignored << 0 << "malformed";
    QTest::newRow("field length beyond the packet") << "long field" << ignored << 0 << "malformed";
    QTest::newRow("malformed encrypted fields") << "bad inner" << ignored << 0 << "encrypted fields";
    QTest::newRow("another request's originate") << "originate" << ignored << 0 << "does not answer";
    QTest::newRow("client mode") << "mode 3" << ignored << 0 << "not from a server";
    QTest::newRow("not synchronized") << "leap 3" << ignored << 0 << "not synchronized";
    QTest::newRow("zero transmit") << "zero transmit" << ignored << 0 << "no time";
    QTest::newRow("other kiss-o'-death") << "kiss RATE" << ignored << 0 << "refused";
    QTest::newRow("NTSN, right identifier") << "ntsn" << refused << 0 << "";
    QTest::newRow("NTSN, wrong identifier") << "ntsn wrong uid" << ignored << 0 << "another request";
    QTest::newRow("NTSN, no identifier") << "ntsn no uid" << ignored << 0 << "another request";
    QTest::newRow("short") << "short" << ignored << 0 << "does not answer";
}

void TestNtsUnits::reply() {
    QFETCH(QString, change);
    QFETCH(int, kind);
    QFETCH(int, cookies);
    QFETCH(QString, why);
    const NtsPacket::Request request =
        NtsPacket::request(cookie('k'), 1, kC2s, 0x1122334455667788ULL, QByteArray(32, 'u'), QByteArray(16, 'n'));
    const QByteArray packet = change == "written out" ? writtenOutReply() : replyTo(request, change);
    const NtsPacket::Reply reply = NtsPacket::parse(packet, request, kS2c);
    QCOMPARE(int(reply.kind), kind);
    QCOMPARE(int(reply.cookies.size()), cookies);
    QVERIFY2(why.isEmpty() ? reply.why.isEmpty() : reply.why.contains(why), qPrintable(reply.why));
    if (kind == NtsPacket::Reply::Accepted) {
        QCOMPARE(reply.cookies.first(), cookie('a'));
        QCOMPARE(reply.receive, 0xe96b1e8000000000ULL);
        QCOMPARE(reply.transmit, 0xe96b1e8080000000ULL);
        // 0x8000 in 16.16 seconds is 0.5 s, 500000 µs; 0x4000 gives 250000.
        QCOMPARE(reply.rootDelayUsec, qint64(500000));
        QCOMPARE(reply.rootDispersionUsec, qint64(250000));
    }
}

void TestNtsUnits::exchangeOverAFakeLink_data() {
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<bool>("sendFails");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("why"); // for NoAnswer
    const int answered = Nts::Exchange::Answered, refused = Nts::Exchange::Refused, none = Nts::Exchange::NoAnswer;
    QTest::newRow("good") << QStringList{"good"} << false << answered << "";
    QTest::newRow("forged, then good") << QStringList{"tampered", "good"} << false << answered << "";
    // When every reply is rejected, the message names the last reason seen.
    QTest::newRow("only forged") << QStringList{"tampered", "wrong uid"} << false << none
                                 << "no valid NTS answer from h: the reply does not carry this request's identifier";
    QTest::newRow("ICMP refusal, then good") << QStringList{"icmp", "good"} << false << answered << "";
    QTest::newRow("silence") << QStringList{} << false << none << "no NTS answer from h";
    // A receive error ends the exchange even though a good reply is still queued.
    QTest::newRow("receive error") << QStringList{"error", "good"} << false << none
                                   << "cannot reach h: No route to host";
    QTest::newRow("send fails") << QStringList{"good"} << true << none << "the request could not be sent to h";
    // NTSN ends the exchange as refused; the good reply after it is never read.
    QTest::newRow("NTSN") << QStringList{"ntsn", "good"} << false << refused << "";
}

void TestNtsUnits::exchangeOverAFakeLink() {
    QFETCH(QStringList, script);
    QFETCH(bool, sendFails);
    QFETCH(int, kind);
    QFETCH(QString, why);
    ScriptedLink link;
    link.script = script;
    link.sendFails = sendFails;
    // The clock always returns 7000000, so t1 is known exactly.
    const Nts::Exchange ex =
        Nts::ntpExchange(link, QStringLiteral("h"), cookie('k'), 1, kC2s, kS2c, 3000, [] { return qint64(7000000); });
    QCOMPARE(int(ex.kind), kind);
    if (kind == Nts::Exchange::NoAnswer)
        QCOMPARE(ex.why, why);
    if (kind != Nts::Exchange::Answered)
        return;
    QCOMPARE(ex.reply.transmit, 0xe96b1e8080000000ULL);
    QCOMPARE(ex.t1, qint64(7000000));
    // With a fixed clock, this only bounds t4 to no earlier than t1 and below t1 + 3000000.
    QVERIFY(ex.t4 >= ex.t1 && ex.t4 < ex.t1 + 3000000);
}

// Runs the tests without a GUI application; the moc include compiles the Q_OBJECT class declared
// in this file.
QTEST_GUILESS_MAIN(TestNtsUnits)
#include "test_nts_units.moc"
