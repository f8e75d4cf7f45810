#pragma once
#ifndef CORVANE_PLATFORM_INTERNAL
#error \
    "This header touches Qt: only the platform's own targets (those that link corvane_platform_internal) may include it."
#endif
// The clipboard's view of a copied picture: its block offered as a BMP file
// and as PNG. The BMP file is the block behind a file header, made when a
// reader asks. The PNG is made on a worker thread from the moment of the
// copy, so that a paste of a large picture neither waits for the whole
// encoding nor holds the interface thread while it runs.

#include <QFuture>
#include <QMimeData>

#include <memory>

class COleDataSource;
class CCopiedPicture;

class CDibMimeData : public QMimeData {
public:
    // Takes the source over; it must hold a CF_DIB block. Starts the PNG.
    // Once another program takes the clipboard the block and the PNG are
    // let go of, whether or not Qt keeps this object: nothing can paste them
    // any more.
    explicit CDibMimeData(std::unique_ptr<COleDataSource> pSource);
    // Cancels a PNG that is not yet done; the worker lets go of the block
    // when it stops.
    ~CDibMimeData() override;

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

    // The PNG as the worker makes it: empty when Qt cannot read the block's
    // picture form, cancelled when this content went before it was done.
    QFuture<QByteArray> PngFuture() const { return m_png; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override;

private:
    void LetGoOfPicture();

    // Null once the picture is let go of.
    std::shared_ptr<const CCopiedPicture> m_pPicture;
    mutable QFuture<QByteArray> m_png;
};
