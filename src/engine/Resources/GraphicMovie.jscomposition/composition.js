// The engine's graphic of an imported clip: the movie named by the input
// "Movie_Path" is drawn over the whole frame. A '2vuy' picture (texture format
// 0x8A1F: a half-width RGBA texture whose texels hold Cb Y0 Cr Y1) is turned
// into RGB by this graphic's own shader, Rec. 709 above 576 lines and Rec. 601
// up to them; any other picture is drawn as it is.

var GL_TEXTURE_2D = 0x0DE1, GL_TEXTURE_RECTANGLE = 0x84F5, GL_TEXTURE0 = 0x84C0;
var GL_PROJECTION = 0x1701, GL_MODELVIEW = 0x1700, GL_QUADS = 7, GL_BLEND = 0x0BE2, GL_DEPTH_TEST = 0x0B71;
var GL_VERTEX_SHADER = 0x8B31, GL_FRAGMENT_SHADER = 0x8B30, FORMAT_2VUY = 0x8A1F;

var moviePath = "";
var movieIndex = 0;
var frameHeight = 0;
var programs = {};

function preFlight(context, width, height, framesPerSecond, folder) {
    frameHeight = height;
}

function openMovie(path) {
    if (!path || path == moviePath) return;
    if (movieIndex) releaseMovie(movieIndex);
    moviePath = path;
    var movie = createMovie(path);
    movieIndex = movie ? movie.m_index : 0;
}

function onUIEvent(e) {
    if (e.m_key == "Movie_Path") openMovie(String(e.m_value));
}

function fragmentSource(rectangle, packed) {
    var source = "#version 120\n";
    if (rectangle) source += "#extension GL_ARB_texture_rectangle : enable\n";
    source += "uniform " + (rectangle ? "sampler2DRect" : "sampler2D") + " image;\n" +
        "uniform vec2 size;\nuniform float hd;\n" +
        "vec4 texel(vec2 at, vec2 texels) {\n" +
        (rectangle ? "    return texture2DRect(image, at);\n" : "    return texture2D(image, at / texels);\n") +
        "}\n" +
        "void main() {\n" +
        "    vec2 p = clamp(floor(gl_TexCoord[0].st * size), vec2(0.0), size - 1.0);\n";
    if (!packed) {
        source += "    gl_FragColor = vec4(texel(p + 0.5, size).rgb, 1.0);\n}\n";
        return source;
    }
    source +=
        "    vec4 t = texel(vec2(floor(p.x / 2.0) + 0.5, p.y + 0.5), vec2(ceil(size.x / 2.0), size.y));\n" +
        "    float y = ((mod(p.x, 2.0) < 0.5 ? t.g : t.a) - 16.0 / 255.0) * 255.0 / 219.0;\n" +
        "    float cb = (t.r - 128.0 / 255.0) * 255.0 / 224.0;\n" +
        "    float cr = (t.b - 128.0 / 255.0) * 255.0 / 224.0;\n" +
        "    vec3 rgb = hd > 0.5 ? vec3(y + 1.5748 * cr, y - 0.187324 * cb - 0.468124 * cr, y + 1.8556 * cb)\n" +
        "                        : vec3(y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb);\n" +
        "    gl_FragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0);\n}\n";
    return source;
}

function shader(type, source) {
    var name = glCreateShader(type);
    glShaderSource(name, source);
    glCompileShader(name);
    return name;
}

// One program for each texture target and kind of picture, made on first use.
function programFor(target, packed) {
    var key = target + ":" + packed;
    if (programs[key]) return programs[key];
    var program = glCreateProgram();
    glAttachShader(program, shader(GL_VERTEX_SHADER,
        "#version 120\nvoid main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = ftransform(); }\n"));
    glAttachShader(program, shader(GL_FRAGMENT_SHADER, fragmentSource(target != GL_TEXTURE_2D, packed)));
    glLinkProgram(program);
    programs[key] = program;
    return program;
}

function render(p) {
    if (!movieIndex) return;
    var frame = getMovieFrame(movieIndex);
    if (!frame || !frame.m_videoTexture) return;
    var target = frame.m_textureTarget || GL_TEXTURE_2D;
    var program = programFor(target, frame.m_textureFormat == FORMAT_2VUY);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "image"), 0);
    glUniform2f(glGetUniformLocation(program, "size"), frame.m_width, frame.m_height);
    glUniform1f(glGetUniformLocation(program, "hd"), frameHeight > 576 ? 1 : 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(target, frame.m_videoTexture);
    // The picture's first row at the top.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1); glVertex2f(-1, -1);
    glTexCoord2f(1, 1); glVertex2f(1, -1);
    glTexCoord2f(1, 0); glVertex2f(1, 1);
    glTexCoord2f(0, 0); glVertex2f(-1, 1);
    glEnd();
    glBindTexture(target, 0);
    glUseProgram(0);
}

function postFlight() {
    for (var key in programs) glDeleteProgram(programs[key]);
    programs = {};
}
