// The channel's MOS script. The channel server calls "mosStart" once the
// gateway has been started, with the channel's MOS settings; this script
// keeps them and prints them to the channel's log. A newsroom integration
// replaces this file in the channel's "MOS" folder with its own.
var mosSettings = null;

function mosStart(mosIP, mosPort, mosID, ncsID, version, verboseLogging, videoNameTemplate, cgNameTemplate) {
    mosSettings = {
        mosIP: mosIP,
        mosPort: mosPort,
        mosID: mosID,
        ncsID: ncsID,
        version: version,
        verboseLogging: verboseLogging,
        videoNameTemplate: videoNameTemplate,
        cgNameTemplate: cgNameTemplate
    };
    print("MOS settings: " + JSON.stringify(mosSettings));
    return 0;
}
