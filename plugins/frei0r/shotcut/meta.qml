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

    // The sliders that key-frame in the Keyframes panel, with the values the
    // plug-in takes (0 to 1 over each parameter's range). The names are the
    // panel's labels, the properties the plug-in's parameters.
    keyframes {
        parameters: [
            Parameter {
                name: "Velocity"
                property: "velocity"
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: "Oxygen"
                property: "oxygen"
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: "Turbulence"
                property: "turbulence"
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: "Amplitude"
                property: "amplitude"
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: "Speckle"
                property: "speckle"
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: "Density"
                property: "density"
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: "Alpha"
                property: "alpha"
                isCurve: true
                minimum: 0
                maximum: 1
            }
        ]
    }
}
