// Cendro's main event script. The channel server's "events" document names
// the channel's outside devices (video routers, switchers, GPI boxes);
// loadEvents keeps it and makes one object per device in "devices", by the
// device's uid, each opened on the device plug-in its protocol names (the
// engine's natives openEventDevice, eventDeviceSwitchVideo,
// eventDeviceSetOutput). Event scripts of the schedule call those objects as
// their frame goes on air. A device that cannot be opened is logged once with
// its reason; its calls are then only written to the engine's log.

var eventsDocument = "";
var devices = {};

function unescapeXML(text) {
    return text.replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, "\"")
               .replace(/&apos;/g, "'").replace(/&amp;/g, "&");
}

// The attributes of an element's start tag, by name.
function attributesOf(tag) {
    var attributes = {};
    var pattern = /([A-Za-z_][\w.-]*)\s*=\s*("([^"]*)"|'([^']*)')/g;
    var match;
    while ((match = pattern.exec(tag)) !== null)
        attributes[match[1]] = unescapeXML(match[3] !== undefined ? match[3] : match[4]);
    return attributes;
}

// The text of the setting's child element of that name ("" when it has none).
function childText(content, name) {
    var match = new RegExp("<" + name + "\\b[^>]*>([^<]*)</" + name + ">").exec(content);
    return match ? unescapeXML(match[1]) : "";
}

function numberOf(text) {
    var value = parseInt(text, 10);
    return isNaN(value) ? 0 : value;
}

// The protocols of routers, the switcher and GPI boxes: the devices event
// scripts drive. The workflow-switched router and the ingest recorder are
// driven by their own preset kinds, not by a script.
var kHighestScriptProtocol = 9;

function EventDevice(uid, attributes, content) {
    this.uid = uid;
    this.protocol = numberOf(attributes.protocol);
    this.communication = numberOf(attributes.communication);
    this.handle = 0;
    if (this.protocol < 0 || this.protocol > kHighestScriptProtocol) return;
    var opened = openEventDevice(this.protocol, this.communication, childText(content, "ipAddress"),
                                 numberOf(childText(content, "ipPort")), childText(content, "portPath"),
                                 numberOf(childText(content, "baudRate")), numberOf(childText(content, "dataBits")),
                                 numberOf(childText(content, "parity")), numberOf(childText(content, "stopBits")));
    if (typeof opened === "number")
        this.handle = opened;
    else
        print("Event device " + uid + " could not be opened: " + opened);
}

// Writes the call to the log; a device that is open then runs it.
EventDevice.prototype.request = function (command, args, perform) {
    var values = [];
    for (var i = 0; i < args.length; i++) values.push(String(args[i]));
    print("Event device " + this.uid + ": " + command + "(" + values.join(", ") + ")");
    if (!this.handle) return;
    var failure = perform(this.handle);
    if (failure) print("Event device " + this.uid + ": " + command + " failed: " + failure);
};
EventDevice.prototype.switchVideo = function (input, output, transition) {
    this.request("switchVideo", arguments, function (handle) {
        return eventDeviceSwitchVideo(handle, input, output, transition === true);
    });
};
EventDevice.prototype.setOutput = function (index) {
    this.request("setOutput", arguments, function (handle) { return eventDeviceSetOutput(handle, index, true); });
};
EventDevice.prototype.clearOutput = function (index) {
    this.request("clearOutput", arguments, function (handle) { return eventDeviceSetOutput(handle, index, false); });
};

function loadEvents(text) {
    eventsDocument = String(text);
    closeEventDevices();
    devices = {};
    var pattern = /<deviceSetting\b([^>]*?)(\/>|>([\s\S]*?)<\/deviceSetting>)/g;
    var match, count = 0;
    while ((match = pattern.exec(eventsDocument)) !== null) {
        var attributes = attributesOf(match[1]);
        if (attributes.uid === undefined || attributes.uid === "") continue;
        devices[attributes.uid] = new EventDevice(attributes.uid, attributes, match[3] || "");
        count++;
    }
    print("Event devices loaded: " + count);
}
