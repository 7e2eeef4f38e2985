#pragma once

#include "alerts/SoundLibrary.h"
#include "platform/Json.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The process-wide sound catalogue replaced, while it lives, by one holding the given identifiers, each
// titled "Title of " and its identifier (no files: picking needs only the catalogue).
class Catalogue
{
public:
    explicit Catalogue(const QStringList &ids)
    {
        Json entries = Json::array();
        for (const QString &id : ids) {
            entries.push_back(Json{{"id", id.toStdString()}, {"title", ("Title of " + id).toStdString()}, {"category", "c"},
                                   {"duration", 1.0}, {"file", SoundLibrary::expectedFileName(id).toStdString()},
                                   {"author", "a"}, {"sourceUrl", "https://example.com/s"},
                                   {"licenseUrl", "https://example.com/l"}});
        }
        QFile file(m_dir.filePath(QStringLiteral("catalog.json")));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::fromStdString(entries.dump()));
        file.close();
        SoundLibrary::setShared(std::make_shared<SoundLibrary>(m_dir.path()));
    }
    ~Catalogue() { SoundLibrary::setShared(nullptr); }

private:
    QTemporaryDir m_dir;
};
