// manuel: turns the user manual written in Markdown into the PDF that "Aide" opens, with Qt
// alone: A4 pages, the images of the manual's folder, the pages numbered.
//
//   manuel SOURCE.md SORTIE.pdf
//
// Run by the build on the offscreen platform; the PDF is written under a temporary name and
// renamed, so that an interrupted build never leaves half a manual beside the program.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPdfWriter>
#include <QSaveFile>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>

namespace {

int echec(const QString& message)
{
    QTextStream(stderr) << "manuel : " << message << '\n';
    return 1;
}

// Screenshots are taken in screen pixels: each keeps its size, or takes the width of the
// printed text when it is wider, with its proportions.
void ajusterImages(QTextDocument& document, double largeurPage)
{
    for (QTextBlock bloc = document.begin(); bloc.isValid(); bloc = bloc.next()) {
        for (auto it = bloc.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QImage image = document.resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
            if (image.isNull())
                continue;
            const double largeur = qMin(largeurPage, double(image.width()));
            format.setWidth(largeur);
            format.setHeight(largeur * image.height() / image.width());
            // Kept in the document itself: printing lays out a copy of it.
            document.addResource(QTextDocument::ImageResource, QUrl(format.name()), image);
            QTextCursor curseur(&document);
            curseur.setPosition(fragment.position());
            curseur.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            curseur.setCharFormat(format);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2)
        return echec(QStringLiteral("usage : manuel SOURCE.md SORTIE.pdf"));
    QFile source(args.at(0));
    if (!source.open(QIODevice::ReadOnly))
        return echec(QStringLiteral("impossible de lire %1").arg(args.at(0)));

    QTextDocument document;
    // Images are named relative to the manual's own folder.
    document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(args.at(0)).absolutePath() + QLatin1Char('/')));
    QFont police(QStringLiteral("DejaVu Sans"));
    police.setPointSizeF(10.5);
    document.setDefaultFont(police);
    document.setDefaultStyleSheet(QStringLiteral("h1 { color: #1f4e79; } h2 { color: #1f4e79; } code { color: #444444; }"));
    document.setMarkdown(QString::fromUtf8(source.readAll()));

    QSaveFile sortie(args.at(1));
    if (!sortie.open(QIODevice::WriteOnly))
        return echec(QStringLiteral("impossible d'écrire %1").arg(args.at(1)));
    {
        QPdfWriter pdf(&sortie);
        pdf.setTitle(QStringLiteral("Manuel Vir Udorararir"));
        pdf.setCreator(QStringLiteral("Vir Udorararir"));
        pdf.setResolution(300);
        // No margin of the writer's own: printing keeps two centimetres around the text.
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                      QPageLayout::Millimeter));
        // Images wider than the printed text are drawn at its width: the layout measures
        // them in screen pixels, 96 per inch.
        ajusterImages(document, (pdf.pageLayout().paintRect(QPageLayout::Inch).width() - 2 * 2 / 2.54) * 96.0);
        // Qt lays the document out for the writer's resolution, page after page, with the
        // page numbers at their foot.
        document.print(&pdf);
    }
    if (!sortie.commit())
        return echec(QStringLiteral("impossible d'écrire %1").arg(args.at(1)));
    return 0;
}
