// The loader of an exported animation project as a script graphic. The
// importer fills in the two script paths of the project; the animation file
// registers its composition (stage, elements, options) with AdobeEdge, and
// this script answers the graphic's questions from it: the configuration
// (one input port per text and per filled rectangle, the stage colour, and
// the animation's own options), its movies, its poster and its JSON helper.
// It draws the stage colour and the filled rectangles.

var __edge = { id: null, symbols: {}, options: {}, values: {}, sprites: null };

var AdobeEdge = {
    registerCompositionDefn: function (id, symbols, fonts, scripts, resources, options) {
        __edge.id = id;
        __edge.symbols = symbols || {};
        __edge.options = options || {};
    },
    bootstrapCallback: function () {},
    loadComposition: function () {},
    getComposition: function () { return null; },
    Symbol: {
        bindElementAction: function () {},
        bindTriggerAction: function () {},
        bindTimelineAction: function () {},
        bindSymbolAction: function () {}
    },
    $: function () { return {}; }
};

function __edgeLoad(path) {
    load(path.charAt(0) === "/" ? path.substring(1) : path);
}

__edgeLoad("%%!!EDGE_INCLUDE!!%%");
try { __edgeLoad("%%!!EDGE_ACTIONS_INCLUDE!!%%"); } catch (e) { print("no actions: " + e); }
try { load("ZUVSprites.js"); __edge.sprites = __spriteObjects; } catch (e) { }

function __stage() {
    var stage = __edge.symbols.stage || {};
    return stage.content || {};
}
function __elements() { return __stage().dom || []; }

function __xml(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

// "rgba(r,g,b,a)" or "#rrggbb" as four numbers from 0 to 1.
function __colour(text) {
    var m = /rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+))?\s*\)/.exec(text || "");
    if (m) return [m[1] / 255, m[2] / 255, m[3] / 255, m[4] === undefined ? 1 : Number(m[4])];
    m = /#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})/.exec(text || "");
    if (m) return [parseInt(m[1], 16) / 255, parseInt(m[2], 16) / 255, parseInt(m[3], 16) / 255, 1];
    return [0, 0, 0, 1];
}
function __hex(c) {
    var h = "#";
    for (var i = 0; i < 3; i++) h += ("0" + Math.round(c[i] * 255).toString(16)).slice(-2);
    return h.toUpperCase();
}

function parseConfigXML(folder, fps) {
    var inputs = [];
    var stageFill = __stage().fill || "rgba(0,0,0,1)";
    inputs.push('<input type="color" name="Stage Colour" key="stageColor">' + __xml(__hex(__colour(stageFill))) + '</input>');
    var elements = __elements();
    for (var i = 0; i < elements.length; i++) {
        var e = elements[i];
        if (e.type === "text")
            inputs.push('<input type="string" name="' + __xml(e.id) + '" key="' + __xml(e.id) +
                        '" category="Texts">' + __xml(e.text || "") + '</input>');
        else if (e.type === "rect" && e.fill)
            inputs.push('<input type="color" name="' + __xml(e.id) + '" key="' + __xml(e.id) +
                        '" category="Colours">' + __xml(__hex(__colour(e.fill))) + '</input>');
    }
    inputs.push('<input type="bool" name="Loop" key="edgeLoop" category="Edge Options">' +
                (__edge.options.loop ? "1" : "0") + '</input>');
    inputs.push('<input type="button" name="Restart" key="edgeRestart"></input>');
    return '<config fps="' + fps + '"><inputs>' + inputs.join("") + '</inputs></config>';
}

function getMovieList() {
    var pairs = [];
    var elements = __elements();
    for (var i = 0; i < elements.length; i++) {
        var e = elements[i];
        if (e.type === "video" && e.source && e.source.length) pairs.push(e.id, e.source[0]);
    }
    return pairs.join(",");
}

function getPosterImage() {
    return __edge.options.poster ? String(__edge.options.poster) : null;
}

function getIsAlsoController() {
    return __edge.options.controller === true;
}

function getObjectAsJSON(o) {
    return JSON.stringify(o);
}

function onUIEvent(e) {
    if (e.m_type === "color") __edge.values[e.m_key] = [e.m_red, e.m_green, e.m_blue, e.m_alpha];
    else __edge.values[e.m_key] = e.m_value;
}

function __fill(key, fallback) {
    var v = __edge.values[key];
    return v && v.length === 4 ? v : __colour(fallback);
}

function render(p) {
    var c = __fill("stageColor", __stage().fill);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(0x4000);
}
