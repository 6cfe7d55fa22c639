import QtQuick 2.0
import org.shotcut.qml 1.0

// How Shotcut lists the fire in its Filters panel; the controls are in
// ui.qml.
Metadata {
    type: Metadata.Filter
    name: "Torvik Fire"
    keywords: "fire flames burn sparks glow transition torvik"
    objectName: "torvik"
    mlt_service: "frei0r.torvik"
    qml: "ui.qml"
    // The fire runs from frame to frame in one instance: a second copy on the
    // same clip would start a fire of its own.
    allowMultiple: false
}
