// Cendro's main event script. The channel server's "events" document names
// the channel's outside devices (video routers, GPI boxes); loadEvents keeps
// it and makes one object per device in "devices", by the device's uid.
// Event scripts of the schedule call those objects; each call is written to
// the engine's log.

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

function EventDevice(uid, protocol, communication) {
    this.uid = uid;
    this.protocol = protocol;
    this.communication = communication;
}

EventDevice.prototype.request = function (command, args) {
    var values = [];
    for (var i = 0; i < args.length; i++) values.push(String(args[i]));
    print("Event device " + this.uid + ": " + command + "(" + values.join(", ") + ")");
};
EventDevice.prototype.switchVideo = function () { this.request("switchVideo", arguments); };
EventDevice.prototype.setOutput = function () { this.request("setOutput", arguments); };
EventDevice.prototype.clearOutput = function () { this.request("clearOutput", arguments); };

function loadEvents(text) {
    eventsDocument = String(text);
    devices = {};
    var pattern = /<deviceSetting\b([^>]*)>/g;
    var match, count = 0;
    while ((match = pattern.exec(eventsDocument)) !== null) {
        var attributes = attributesOf(match[1]);
        if (attributes.uid === undefined || attributes.uid === "") continue;
        devices[attributes.uid] = new EventDevice(attributes.uid, attributes.protocol, attributes.communication);
        count++;
    }
    print("Event devices loaded: " + count);
}
