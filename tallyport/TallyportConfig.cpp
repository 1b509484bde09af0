/*
 * Supplies the library's database settings and its host text encoding from statistics.ini.
 * TallyportDefaults starts from the client's defaults and, for the template dialog only, replaces
 * the connection defaults. TallyportDatabaseConfig reads section ValidDataBase with them.
 * DecodeHostText and EncodeHostText convert between the host's bytes and QString for the chosen
 * TTextEncoding.
 */
#include "tallyport/TallyportConfig.h"

#include "common/config/IniFile.h"

#include <QStringDecoder>
#include <QStringEncoder>

TDatabaseConfigDefaults TallyportDefaults(TTallyportDialog dialog)
{
    TDatabaseConfigDefaults d = TDatabaseConfigDefaults::client();
    if (dialog == TTallyportDialog::TemplateReceive) {
        d.driver = QStringLiteral("{KingbaseEs ODBC driver}");
        d.serverName = QStringLiteral("127.0.0.1");
        d.database = QStringLiteral("VARNEL7");
        d.logId = QStringLiteral("SYSTEM");
        d.logPasswordScrambled = QStringLiteral("PALOMAR");
        d.port = QStringLiteral("50321");
    }
    // For both dialogs the scrambled version-type default is dropped and a plain default is used
    // instead.
    d.versionTypeScrambled.clear();
    d.versionTypePlainDefault = QStringLiteral("vtSingle");
    return d;
}

TDatabaseConfig TallyportDatabaseConfig(const QString& iniPath, TTallyportDialog dialog)
{
    TDatabaseConfig config = ReadDatabaseConfig(iniPath, TallyportDefaults(dialog));
    // VersionType is not used by the library: it always connects to ServerName.
    config.versionTypeName.clear();
    return config;
}

TTextEncoding TallyportTextEncoding(const QString& iniPath)
{
    const QString name = TIniFile(iniPath).readString(QStringLiteral("Tallyport"), QStringLiteral("TextEncoding"),
                                                      QStringLiteral("UTF-8"));
    // Only "GBK" (any case, surrounding spaces ignored) selects GBK; any other value, a misspelled
    // one included, falls back to UTF-8.
    return name.trimmed().compare(QLatin1String("GBK"), Qt::CaseInsensitive) == 0 ? TTextEncoding::Gbk
                                                                                  : TTextEncoding::Utf8;
}

QString DecodeHostText(const char* text, TTextEncoding encoding)
{
    // A null pointer gives an empty string.
    if (!text)
        return {};
    if (encoding == TTextEncoding::Utf8)
        return QString::fromUtf8(text);
    QStringDecoder decoder("GBK");
    // QByteArrayView of a plain char pointer ends at the first zero byte, so the text is read up
    // to its terminator.
    return decoder.decode(QByteArrayView(text));
}

QByteArray EncodeHostText(const QString& text, TTextEncoding encoding)
{
    if (encoding == TTextEncoding::Utf8)
        return text.toUtf8();
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}
