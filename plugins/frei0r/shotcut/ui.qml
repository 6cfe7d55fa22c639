import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Dialogs 1.2
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut
import org.shotcut.qml 1.0 as Shotcut
// Labels, ranges, defaults and the names of list values, written by the
// build from the plug-in's parameter table, and the presets' names.
import "torvik.js" as Torvik

// The fire's main controls in Shotcut's Filters panel. Every value goes to
// the plug-in as it wants it, a 0..1 double (a switch 0 or 1); the controls
// show the parameter's own range. The sliders key-frame as Shotcut's own
// filters do: with a slider's key-frame button on, its value is read and
// written at the playhead. The rest of the parameters keep their defaults,
// or come from a parameter file or preset, which drives them all.
Item {
    id: root

    property var sliders: ['velocity', 'oxygen', 'turbulence', 'amplitude', 'speckle', 'density', 'alpha']
    property var lists: ['maskType', 'flameDirection']
    property var switches: ['useSpark', 'useGlow', 'useDroplet']
    // What the presets save. Not named "parameters": the key-frame buttons
    // call Shotcut's own object of that name, which a property here hides.
    property var presetParameters: ['paramsFile', 'preset', 'overPicture', 'followSubject'].concat(sliders, lists, switches)
    property bool blockUpdate: true
    // A parameter file or a preset drives every parameter the controls
    // below show; they are disabled while it does.
    property bool fileDrives: false

    // Reloads every control from the filter at the playhead.
    signal reload()

    function getPosition() {
        return Math.max(producer.position - (filter.in - producer.in), 0);
    }

    function setDefaults() {
        for (var i = 4; i < presetParameters.length; ++i)
            filter.set(presetParameters[i], Torvik.rows[presetParameters[i]].defaultValue);
        filter.set('paramsFile', '');
        filter.set('preset', '');
        filter.set('overPicture', 1);
        filter.set('followSubject', 0);
    }

    function fileNameOf(path) {
        return path.length > 0 ? path.substring(path.lastIndexOf('/') + 1) : qsTr('None');
    }

    // The value the plug-in works with at a position, 0..1: one the project
    // leaves unset is the plug-in's default.
    function parameterValue(name, position) {
        return filter.get(name) === '' ? Torvik.rows[name].defaultValue : filter.getDouble(name, position);
    }

    // A slider's value in its own range to the plug-in's 0..1, at the
    // playhead when it has key frames, for the whole clip otherwise.
    function setSliderValue(name, value, keyframed) {
        if (blockUpdate)
            return ;

        var row = Torvik.rows[name];
        var unit = (value - row.minimum) / (row.maximum - row.minimum);
        if (keyframed) {
            filter.set(name, unit, getPosition());
        } else {
            filter.resetProperty(name);
            filter.set(name, unit);
        }
    }

    function load() {
        blockUpdate = true;
        var file = filter.get('paramsFile');
        var preset = filter.get('preset');
        fileLabel.text = fileNameOf(file);
        fileTip.text = file;
        presetCombo.currentIndex = Torvik.presets.indexOf(preset) + 1;
        overCheck.checked = filter.get('overPicture') === '' || filter.getDouble('overPicture') >= 0.5;
        followCheck.checked = filter.get('followSubject') !== '' && filter.getDouble('followSubject') >= 0.5;
        fileDrives = file.length > 0 || preset.length > 0;
        reload();
        blockUpdate = false;
    }

    width: 400
    height: 720
    Component.onCompleted: {
        if (filter.isNew) {
            setDefaults();
            filter.savePreset(presetParameters);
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
        // The presets installed with the effect.
        folder: 'file://' + Torvik.presetFolder
        nameFilters: ['Torvik parameter files (*.tvk)', qsTr('All Files (*)')]
        onAccepted: {
            parameterFile.url = fileDialog.fileUrl;
            filter.set('paramsFile', parameterFile.filePath);
            load();
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8

        GridLayout {
            columns: 4
            Layout.fillWidth: true

            // The first rows are placed by number, as the rows of controls
            // below them are.
            Label {
                text: qsTr('Preset')
                Layout.row: 0
                Layout.column: 0
                Layout.alignment: Qt.AlignRight
            }

            Shotcut.Preset {
                parameters: root.presetParameters
                Layout.row: 0
                Layout.column: 1
                Layout.columnSpan: 3
                onBeforePresetLoaded: {
                    for (var i = 0; i < root.sliders.length; ++i)
                        filter.resetProperty(root.sliders[i]);
                }
                onPresetSelected: load()
            }

            Label {
                text: qsTr('Fire preset')
                Layout.row: 1
                Layout.column: 0
                Layout.alignment: Qt.AlignRight
            }

            // The presets of the Velmora folder installed with the effect,
            // by name; the plug-in finds the file.
            Shotcut.ComboBox {
                id: presetCombo

                Layout.row: 1
                Layout.column: 1
                Layout.columnSpan: 2
                implicitWidth: 220
                model: [qsTr('None')].concat(Torvik.presets)
                onActivated: {
                    filter.set('preset', index > 0 ? Torvik.presets[index - 1] : '');
                    load();
                }
            }

            Shotcut.UndoButton {
                Layout.row: 1
                Layout.column: 3
                onClicked: {
                    filter.set('preset', '');
                    load();
                }
            }

            Label {
                text: qsTr('Parameter file')
                Layout.row: 2
                Layout.column: 0
                Layout.alignment: Qt.AlignRight
            }

            RowLayout {
                Layout.row: 2
                Layout.column: 1
                Layout.columnSpan: 2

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
                Layout.row: 2
                Layout.column: 3
                onClicked: {
                    filter.set('paramsFile', '');
                    load();
                }
            }

            // Both are the plug-in's own: a parameter file or preset leaves
            // them to the panel.
            RowLayout {
                Layout.row: 3
                Layout.column: 1
                Layout.columnSpan: 3

                CheckBox {
                    id: overCheck

                    text: qsTr('Over the Picture')
                    onCheckedChanged: {
                        if (!root.blockUpdate)
                            filter.set('overPicture', checked ? 1 : 0);
                    }

                    Shotcut.HoverTip {
                        text: qsTr('On, the clip is seen burning. Off, the effect gives the flame layer alone, transparent where nothing burns, for a copy of the clip on the track above.')
                    }
                }

                CheckBox {
                    id: followCheck

                    text: Torvik.followSubject.label
                    onCheckedChanged: {
                        if (!root.blockUpdate)
                            filter.set('followSubject', checked ? 1 : 0);
                    }

                    Shotcut.HoverTip {
                        text: Torvik.followSubject.tip
                    }
                }
            }

            Label {
                Layout.row: 4
                Layout.column: 0
                Layout.columnSpan: 4
                Layout.fillWidth: true
                visible: root.fileDrives
                wrapMode: Text.WordWrap
                text: qsTr('The parameter file or fire preset drives every parameter below: clear it to use the controls.')
            }

            Repeater {
                model: root.sliders

                Label {
                    Layout.row: 5 + index
                    Layout.column: 0
                    Layout.alignment: Qt.AlignRight
                    text: Torvik.rows[modelData].label
                }
            }

            Repeater {
                id: sliderRepeater

                model: root.sliders

                Shotcut.SliderSpinner {
                    id: slider

                    property var row: Torvik.rows[modelData]

                    Layout.row: 5 + index
                    Layout.column: 1
                    enabled: !root.fileDrives
                    minimumValue: row.minimum
                    maximumValue: row.maximum
                    onValueChanged: {
                        var button = keyframesRepeater.itemAt(index);
                        root.setSliderValue(modelData, value, button !== null && button.checked);
                    }

                    Connections {
                        function onReload() {
                            slider.value = Math.round(root.parameterValue(modelData, root.getPosition()) * (row.maximum - row.minimum) + row.minimum);
                        }

                        target: root
                    }
                }
            }

            Repeater {
                model: root.sliders

                Shotcut.UndoButton {
                    property var row: Torvik.rows[modelData]

                    Layout.row: 5 + index
                    Layout.column: 2
                    enabled: !root.fileDrives
                    onClicked: sliderRepeater.itemAt(index).value = row.defaultValue * (row.maximum - row.minimum) + row.minimum
                }
            }

            Repeater {
                id: keyframesRepeater

                model: root.sliders

                Shotcut.KeyframesButton {
                    id: keyframesButton

                    Layout.row: 5 + index
                    Layout.column: 3
                    onToggled: {
                        var row = Torvik.rows[modelData];
                        var unit = (sliderRepeater.itemAt(index).value - row.minimum) / (row.maximum - row.minimum);
                        if (checked) {
                            root.blockUpdate = true;
                            filter.clearSimpleAnimation(modelData);
                            root.blockUpdate = false;
                            filter.set(modelData, unit, root.getPosition());
                        } else {
                            filter.resetProperty(modelData);
                            filter.set(modelData, unit);
                        }
                    }

                    Connections {
                        function onReload() {
                            keyframesButton.checked = filter.keyframeCount(modelData) > 0;
                        }

                        target: root
                    }
                }
            }

            Repeater {
                model: root.lists

                Label {
                    Layout.row: 5 + root.sliders.length + index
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

                    Layout.row: 5 + root.sliders.length + index
                    Layout.column: 1
                    enabled: !root.fileDrives
                    implicitWidth: 180
                    model: row.names
                    onActivated: filter.set(modelData, index / (row.names.length - 1))

                    Connections {
                        function onReload() {
                            combo.currentIndex = Math.round(root.parameterValue(modelData, 0) * (row.names.length - 1));
                        }

                        target: root
                    }
                }
            }

            Repeater {
                model: root.lists

                Shotcut.UndoButton {
                    Layout.row: 5 + root.sliders.length + index
                    Layout.column: 2
                    enabled: !root.fileDrives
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

                    Layout.row: 5 + root.sliders.length + root.lists.length + index
                    Layout.column: 1
                    enabled: !root.fileDrives
                    text: Torvik.rows[modelData].label
                    onCheckedChanged: {
                        if (!root.blockUpdate)
                            filter.set(modelData, checked ? 1 : 0);
                    }

                    Connections {
                        function onReload() {
                            check.checked = root.parameterValue(modelData, 0) >= 0.5;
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

    // Key frames: the controls follow the playhead and the Keyframes panel.
    Connections {
        function onChanged() {
            if (!root.blockUpdate)
                load();
        }

        function onPropertyChanged(name) {
            if (!root.blockUpdate)
                load();
        }

        target: filter
    }

    Connections {
        function onPositionChanged() {
            load();
        }

        target: producer
    }
}
