/*
 * Turns picture resources into Qt images and icons, taking built-in bytes first and otherwise the
 * file path that AfxResolvePicturePath gives.
 */
#include "platform/3-window/private/ResourceQt.h"

#include <QPixmap>
#include <QString>

QImage AfxLoadPicture(const CPictureResource& picture)
{
    QImage image;
    // Bytes that fail to decode leave the image null; the file is not tried as a second choice.
    if (picture.pData && picture.cbData)
        image.loadFromData(picture.pData, static_cast<int>(picture.cbData));
    else if (CString path = AfxResolvePicturePath(picture); !path.IsEmpty())
        image.load(QString::fromUtf8(path.c_str()));
    return image;
}

QIcon AfxLoadIcon(UINT nID)
{
    const CIconResource* pIcon = AfxFindIcon(nID);
    if (!pIcon)
        return QIcon();
    if (pIcon->picture.pData && pIcon->picture.cbData) {
        QPixmap pixmap;
        if (pixmap.loadFromData(pIcon->picture.pData, static_cast<uint>(pIcon->picture.cbData)))
            return QIcon(pixmap);
        return QIcon();
    }
    // From a file, QIcon keeps every size that the file holds.
    CString path = AfxResolvePicturePath(pIcon->picture);
    return path.IsEmpty() ? QIcon() : QIcon(QString::fromUtf8(path.c_str()));
}
