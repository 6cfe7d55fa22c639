import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Dialogs 1.2
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut
import org.shotcut.qml 1.0 as Shotcut
// Labels, ranges, defaults and the names of list values, written by the
// build from the plug-in's parameter table.
import "torvik.js" as Torvik

// The fire's main controls in Shotcut's Filters panel. Every value goes to
// the plug-in as it wants it, a 0..1 double (a switch 0 or 1); the controls
// show the parameter's own range. The rest of the parameters keep their
// defaults, or come from a parameter file, which drives them all.
Item {
    id: root

    property var sliders: ['velocity', 'oxygen', 'turbulence', 'amplitude', 'speckle', 'density', 'alpha']
    property var lists: ['maskType', 'flameDirection']
    property var switches: ['useSpark', 'useGlow', 'useDroplet']
    property var parameters: ['paramsFile'].concat(sliders, lists, switches)
    property bool blockUpdate: true
    property url settingsOpenPath: 'file:///' + settings.openPath

    // Reloads every control from the filter.
    signal reload()
    // A workaround for context properties that the FileDialog's handlers
    // cannot reach.
    signal fileOpened(string path)

    function setDefaults() {
        for (var i = 1; i < parameters.length; ++i)
            filter.set(parameters[i], Torvik.rows[parameters[i]].defaultValue);
        filter.set('paramsFile', '');
    }

    function fileNameOf(path) {
        return path.length > 0 ? path.substring(path.lastIndexOf('/') + 1) : qsTr('None');
    }

    // The value the plug-in works with, 0..1: one the project leaves unset
    // is the plug-in's default.
    function parameterValue(name) {
        return filter.get(name) === '' ? Torvik.rows[name].defaultValue : filter.getDouble(name);
    }

    function load() {
        blockUpdate = true;
        fileLabel.text = fileNameOf(filter.get('paramsFile'));
        fileTip.text = filter.get('paramsFile');
        reload();
        blockUpdate = false;
    }

    width: 400
    height: 620
    onFileOpened: settings.openPath = path
    Component.onCompleted: {
        if (filter.isNew) {
            setDefaults();
            filter.savePreset(parameters);
        }
        load();
    }

    Shotcut.File {
        id: parameterFile
    }

    FileDialog {
        id: fileDialog

        title: qsTr('Open Parameter File')
        modality: application.dialogModality
        selectMultiple: false
        selectFolder: false
        selectExisting: true
        folder: settingsOpenPath
        nameFilters: ['Torvik parameter files (*.tvk)', qsTr('All Files (*)')]
        onAccepted: {
            parameterFile.url = fileDialog.fileUrl;
            root.fileOpened(parameterFile.path);
            filter.set('paramsFile', parameterFile.filePath);
            load();
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8

        GridLayout {
            columns: 3
            Layout.fillWidth: true

            Label {
                text: qsTr('Preset')
                Layout.alignment: Qt.AlignRight
            }

            Shotcut.Preset {
                parameters: root.parameters
                Layout.columnSpan: 2
                onPresetSelected: load()
            }

            Label {
                text: qsTr('Parameter file')
                Layout.alignment: Qt.AlignRight
            }

            RowLayout {
                Shotcut.Button {
                    text: qsTr('Open...')
                    onClicked: fileDialog.open()
                }

                Label {
                    id: fileLabel

                    Layout.fillWidth: true
                    elide: Text.ElideMiddle

                    Shotcut.HoverTip {
                        id: fileTip
                    }
                }
            }

            Shotcut.UndoButton {
                onClicked: {
                    filter.set('paramsFile', '');
                    load();
                }
            }

            Repeater {
                model: root.sliders

                Label {
                    Layout.row: 2 + index
                    Layout.column: 0
                    Layout.alignment: Qt.AlignRight
                    text: Torvik.rows[modelData].label
                }
            }

            Repeater {
                model: root.sliders

                Shotcut.SliderSpinner {
                    id: slider

                    property var row: Torvik.rows[modelData]

                    Layout.row: 2 + index
                    Layout.column: 1
                    minimumValue: row.minimum
                    maximumValue: row.maximum
                    onValueChanged: {
                        if (!root.blockUpdate)
                            filter.set(modelData, (value - row.minimum) / (row.maximum - row.minimum));
                    }

                    Connections {
                        function onReload() {
                            slider.value = Math.round(root.parameterValue(modelData) * (row.maximum - row.minimum) + row.minimum);
                        }

                        target: root
                    }
                }
            }

            Repeater {
                model: root.sliders

                Shotcut.UndoButton {
                    property var row: Torvik.rows[modelData]

                    Layout.row: 2 + index
                    Layout.column: 2
                    onClicked: {
                        filter.set(modelData, row.defaultValue);
                        load();
                    }
                }
            }

            Repeater {
                model: root.lists

                Label {
                    Layout.row: 2 + root.sliders.length + index
                    Layout.column: 0
                    Layout.alignment: Qt.AlignRight
                    text: Torvik.rows[modelData].label
                }
            }

            Repeater {
                model: root.lists

                Shotcut.ComboBox {
                    id: combo

                    property var row: Torvik.rows[modelData]

                    Layout.row: 2 + root.sliders.length + index
                    Layout.column: 1
                    implicitWidth: 180
                    model: row.names
                    onActivated: filter.set(modelData, index / (row.names.length - 1))

                    Connections {
                        function onReload() {
                            combo.currentIndex = Math.round(root.parameterValue(modelData) * (row.names.length - 1));
                        }

                        target: root
                    }
                }
            }

            Repeater {
                model: root.lists

                Shotcut.UndoButton {
                    Layout.row: 2 + root.sliders.length + index
                    Layout.column: 2
                    onClicked: {
                        filter.set(modelData, Torvik.rows[modelData].defaultValue);
                        load();
                    }
                }
            }

            Repeater {
                model: root.switches

                CheckBox {
                    id: check

                    Layout.row: 2 + root.sliders.length + root.lists.length + index
                    Layout.column: 1
                    text: Torvik.rows[modelData].label
                    onCheckedChanged: {
                        if (!root.blockUpdate)
                            filter.set(modelData, checked ? 1 : 0);
                    }

                    Connections {
                        function onReload() {
                            check.checked = root.parameterValue(modelData) >= 0.5;
                        }

                        target: root
                    }
                }
            }
        }

        Label {
            Layout.fillWidth: true
            Layout.topMargin: 8
            wrapMode: Text.WordWrap
            text: Torvik.frameToFrame
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
