import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Dialogs 1.2
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut
import org.shotcut.qml 1.0 as Shotcut
// Every parameter's label, range, default and value names in its own units,
// and which control shows it, written by the build from the parameter table.
import "torvik.js" as Torvik

// Shotcut's panel for the MLT service torvik: every parameter, in its own
// units, as the service reads it. The sliders key-frame as Shotcut's own
// filters do: with a slider's key-frame button on, its value is read and
// written at the playhead, and the Keyframes panel shows its curve. The
// lists and colours key-frame the same way at the playhead (a list holds
// each key's entry until the next), though the Keyframes panel draws only
// numbers. A parameter file drives every parameter but Over the Picture
// while it is set.
Item {
    id: root

    // What the presets save. Not named "parameters": the key-frame buttons
    // call Shotcut's own object of that name, which a property here hides.
    property var presetParameters: ['paramsFile', 'overPicture'].concat(Torvik.numbers, Torvik.lists, Torvik.switches, Torvik.colours)
    property bool blockUpdate: true
    property bool fileDrives: false

    // Reloads every control from the filter at the playhead.
    signal reload()

    function getPosition() {
        return Math.max(producer.position - (filter.in - producer.in), 0);
    }

    function setDefaults() {
        for (var i = 2; i < presetParameters.length; ++i)
            filter.set(presetParameters[i], Torvik.rows[presetParameters[i]].defaultValue);
        filter.set('paramsFile', '');
        filter.set('overPicture', 1);
    }

    function fileNameOf(path) {
        return path.length > 0 ? path.substring(path.lastIndexOf('/') + 1) : qsTr('None');
    }

    // A number at a position; one the project leaves unset is the default.
    function numberValue(name, position) {
        return filter.get(name) === '' ? Torvik.rows[name].defaultValue : filter.getDouble(name, position);
    }

    // A list's entry at a position: the service takes a value's name or its
    // number.
    function listIndex(name, position) {
        var names = Torvik.rows[name].names;
        if (filter.get(name) === '')
            return Torvik.rows[name].defaultValue;
        var text = filter.get(name, position);
        for (var i = 0; i < names.length; ++i) {
            if (names[i].toLowerCase() === text.toLowerCase())
                return i;
        }
        var number = Math.round(Number(text));
        return isNaN(number) ? Torvik.rows[name].defaultValue : Math.max(0, Math.min(number, names.length - 1));
    }

    function setNumber(name, value, keyframed) {
        if (blockUpdate)
            return ;

        if (keyframed) {
            filter.set(name, value, getPosition());
        } else {
            filter.resetProperty(name);
            filter.set(name, value);
        }
    }

    // Clearing a property reloads the controls, key-frame buttons included:
    // blocked, so a change in progress keeps what it read.
    function clearProperty(name) {
        blockUpdate = true;
        filter.resetProperty(name);
        blockUpdate = false;
    }

    // A list's entry by number. Set as text at the playhead, it is a
    // discrete key: the entry holds until the next key, as the service reads
    // a list.
    function setListEntry(name, entry, keyframed) {
        if (blockUpdate)
            return ;

        if (keyframed) {
            filter.set(name, '' + entry, getPosition());
        } else {
            clearProperty(name);
            filter.set(name, entry);
        }
    }

    // A colour as the service reads it, '#rrggbb'. Set as text at the
    // playhead, it is a discrete key: the colour changes at the key.
    function setColour(name, text, keyframed) {
        if (blockUpdate)
            return ;

        if (keyframed) {
            filter.set(name, text, getPosition());
        } else {
            clearProperty(name);
            filter.set(name, text);
        }
    }

    function load() {
        blockUpdate = true;
        var file = filter.get('paramsFile');
        fileLabel.text = fileNameOf(file);
        fileTip.text = file;
        overCheck.checked = filter.get('overPicture') === '' || filter.getDouble('overPicture') >= 0.5;
        fileDrives = file.length > 0;
        reload();
        blockUpdate = false;
    }

    width: 400
    height: layout.implicitHeight + 16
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
        nameFilters: ['Torvik parameter files (*.tvk)', qsTr('All Files (*)')]
        onAccepted: {
            parameterFile.url = fileDialog.fileUrl;
            filter.set('paramsFile', parameterFile.filePath);
            load();
        }
    }

    ColumnLayout {
        id: layout

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8

        GridLayout {
            columns: 4
            Layout.fillWidth: true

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
                    for (var i = 0; i < Torvik.numbers.length; ++i)
                        filter.resetProperty(Torvik.numbers[i]);
                }
                onPresetSelected: load()
            }

            Label {
                text: qsTr('Parameter file')
                Layout.row: 1
                Layout.column: 0
                Layout.alignment: Qt.AlignRight
            }

            RowLayout {
                Layout.row: 1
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
                Layout.row: 1
                Layout.column: 3
                onClicked: {
                    filter.set('paramsFile', '');
                    load();
                }
            }

            CheckBox {
                id: overCheck

                Layout.row: 2
                Layout.column: 1
                Layout.columnSpan: 3
                text: qsTr('Over the Picture')
                onCheckedChanged: {
                    if (!root.blockUpdate)
                        filter.set('overPicture', checked ? 1 : 0);
                }

                Shotcut.HoverTip {
                    text: qsTr('On, the clip is seen burning. Off, the effect gives the flame layer alone, transparent where nothing burns, for a copy of the clip on the track above.')
                }
            }

            Label {
                Layout.row: 3
                Layout.column: 0
                Layout.columnSpan: 4
                Layout.fillWidth: true
                visible: root.fileDrives
                wrapMode: Text.WordWrap
                text: qsTr('The parameter file drives every parameter below: clear it to use the controls.')
            }

            Repeater {
                model: Torvik.lists

                Label {
                    Layout.row: 4 + index
                    Layout.column: 0
                    Layout.alignment: Qt.AlignRight
                    text: Torvik.rows[modelData].label
                }
            }

            Repeater {
                model: Torvik.lists

                Shotcut.ComboBox {
                    id: combo

                    property int listRow: index

                    Layout.row: 4 + index
                    Layout.column: 1
                    enabled: !root.fileDrives
                    implicitWidth: 180
                    model: Torvik.rows[modelData].names
                    onActivated: {
                        var button = listKeyframesRepeater.itemAt(listRow);
                        root.setListEntry(modelData, index, button !== null && button.checked);
                    }

                    Shotcut.HoverTip {
                        text: Torvik.rows[modelData].tip
                    }

                    Connections {
                        function onReload() {
                            combo.currentIndex = root.listIndex(modelData, root.getPosition());
                        }

                        target: root
                    }
                }
            }

            Repeater {
                model: Torvik.lists

                Shotcut.UndoButton {
                    Layout.row: 4 + index
                    Layout.column: 2
                    enabled: !root.fileDrives
                    onClicked: {
                        var button = listKeyframesRepeater.itemAt(index);
                        root.setListEntry(modelData, Torvik.rows[modelData].defaultValue, button !== null && button.checked);
                        load();
                    }
                }
            }

            Repeater {
                id: listKeyframesRepeater

                model: Torvik.lists

                Shotcut.KeyframesButton {
                    id: listKeyframesButton

                    Layout.row: 4 + index
                    Layout.column: 3
                    onToggled: {
                        var keyframed = checked;
                        var entry = root.listIndex(modelData, root.getPosition());
                        root.clearProperty(modelData);
                        if (keyframed)
                            filter.set(modelData, '' + entry, root.getPosition());
                        else
                            filter.set(modelData, entry);
                    }

                    Connections {
                        function onReload() {
                            listKeyframesButton.checked = filter.keyframeCount(modelData) > 0;
                        }

                        target: root
                    }
                }
            }

            Repeater {
                model: Torvik.switches

                CheckBox {
                    id: check

                    Layout.row: 4 + Torvik.lists.length + index
                    Layout.column: 1
                    Layout.columnSpan: 3
                    enabled: !root.fileDrives
                    text: Torvik.rows[modelData].label
                    onCheckedChanged: {
                        if (!root.blockUpdate)
                            filter.set(modelData, checked ? 1 : 0);
                    }

                    Shotcut.HoverTip {
                        text: Torvik.rows[modelData].tip
                    }

                    Connections {
                        function onReload() {
                            check.checked = root.numberValue(modelData, 0) >= 0.5;
                        }

                        target: root
                    }
                }
            }

            Repeater {
                model: Torvik.colours

                Label {
                    Layout.row: 4 + Torvik.lists.length + Torvik.switches.length + index
                    Layout.column: 0
                    Layout.alignment: Qt.AlignRight
                    text: Torvik.rows[modelData].label
                }
            }

            Repeater {
                id: colourRepeater

                model: Torvik.colours

                Shotcut.ColorPicker {
                    id: picker

                    Layout.row: 4 + Torvik.lists.length + Torvik.switches.length + index
                    Layout.column: 1
                    enabled: !root.fileDrives
                    onValueChanged: {
                        var button = colourKeyframesRepeater.itemAt(index);
                        root.setColour(modelData, '#' + ('' + value).slice(-6), button !== null && button.checked);
                    }

                    Connections {
                        function onReload() {
                            picker.value = filter.get(modelData) === '' ? Torvik.rows[modelData].defaultValue : filter.get(modelData, root.getPosition());
                        }

                        target: root
                    }
                }
            }

            Repeater {
                id: colourKeyframesRepeater

                model: Torvik.colours

                Shotcut.KeyframesButton {
                    id: colourKeyframesButton

                    Layout.row: 4 + Torvik.lists.length + Torvik.switches.length + index
                    Layout.column: 3
                    onToggled: {
                        var keyframed = checked;
                        var text = '#' + ('' + colourRepeater.itemAt(index).value).slice(-6);
                        root.clearProperty(modelData);
                        if (keyframed)
                            filter.set(modelData, text, root.getPosition());
                        else
                            filter.set(modelData, text);
                    }

                    Connections {
                        function onReload() {
                            colourKeyframesButton.checked = filter.keyframeCount(modelData) > 0;
                        }

                        target: root
                    }
                }
            }

            Repeater {
                model: Torvik.numbers

                Label {
                    Layout.row: 4 + Torvik.lists.length + Torvik.switches.length + Torvik.colours.length + index
                    Layout.column: 0
                    Layout.alignment: Qt.AlignRight
                    text: Torvik.rows[modelData].label
                }
            }

            Repeater {
                id: sliderRepeater

                model: Torvik.numbers

                Shotcut.SliderSpinner {
                    id: slider

                    property var row: Torvik.rows[modelData]

                    Layout.row: 4 + Torvik.lists.length + Torvik.switches.length + Torvik.colours.length + index
                    Layout.column: 1
                    enabled: !root.fileDrives
                    minimumValue: row.minimum
                    maximumValue: row.maximum
                    decimals: row.decimals
                    stepSize: row.decimals > 0 ? 0.1 : 1
                    onValueChanged: {
                        var button = keyframesRepeater.itemAt(index);
                        root.setNumber(modelData, value, button !== null && button.checked);
                    }

                    Shotcut.HoverTip {
                        text: slider.row.tip
                    }

                    Connections {
                        function onReload() {
                            slider.value = root.numberValue(modelData, root.getPosition());
                        }

                        target: root
                    }
                }
            }

            Repeater {
                model: Torvik.numbers

                Shotcut.UndoButton {
                    Layout.row: 4 + Torvik.lists.length + Torvik.switches.length + Torvik.colours.length + index
                    Layout.column: 2
                    enabled: !root.fileDrives
                    onClicked: sliderRepeater.itemAt(index).value = Torvik.rows[modelData].defaultValue
                }
            }

            Repeater {
                id: keyframesRepeater

                model: Torvik.numbers

                Shotcut.KeyframesButton {
                    id: keyframesButton

                    Layout.row: 4 + Torvik.lists.length + Torvik.switches.length + Torvik.colours.length + index
                    Layout.column: 3
                    onToggled: {
                        var value = sliderRepeater.itemAt(index).value;
                        if (checked) {
                            root.blockUpdate = true;
                            filter.clearSimpleAnimation(modelData);
                            root.blockUpdate = false;
                            filter.set(modelData, value, root.getPosition());
                        } else {
                            filter.resetProperty(modelData);
                            filter.set(modelData, value);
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
