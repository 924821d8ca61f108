<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<!-- Render context profile "StandardTex2D": render targets are 2D textures
     (3553). Frames are read back as GL_BGRA (32993) with GL_UNSIGNED_INT_8_8_8_8_REV
     (33639): the bytes B, G, R, A of 'BGRA' output; for 32-bit ARGB output the colour
     program and the proxy program put the channels in A, R, G, B order. A frame waits
     in its render texture and is read from it straight into the frame's buffer when
     the second frame after it starts, without pixel-pack buffers (pboUsage 0): on
     Mesa's software renderer such a buffer waits for the frame's drawing at its end
     and adds a copy of every frame.
     Decoded 32-bit ARGB pictures are uploaded as GL_BGRA with GL_UNSIGNED_INT_8_8_8_8
     (32821) straight from their pixel buffers, without pixel-unpack buffers (pboUsage
     0): on Mesa's software renderer such a buffer adds a copy of every picture and
     saves none. Format GL_RGBA8 (32856) inside. -->
<plist version="1.0">
<dict>
	<key>textureTarget</key>
	<integer>3553</integer>
	<key>multiSamples</key>
	<integer>0</integer>
	<key>offlineRenderers</key>
	<false/>
	<key>checkFBOStatus</key>
	<false/>
	<key>multiThreaded</key>
	<false/>
	<key>packTextureAttributes</key>
	<dict>
		<key>storageHint</key>
		<integer>0</integer>
		<key>target</key>
		<integer>3553</integer>
		<key>format</key>
		<integer>32993</integer>
		<key>internalFormat</key>
		<integer>32856</integer>
		<key>type</key>
		<integer>33639</integer>
		<key>clientStorageApple</key>
		<false/>
		<key>pboUsage</key>
		<integer>0</integer>
		<key>pboAccess</key>
		<integer>0</integer>
	</dict>
	<key>unpackTextureAttributes</key>
	<dict>
		<key>storageHint</key>
		<integer>0</integer>
		<key>target</key>
		<integer>3553</integer>
		<key>format</key>
		<integer>32993</integer>
		<key>internalFormat</key>
		<integer>32856</integer>
		<key>type</key>
		<integer>32821</integer>
		<key>clientStorageApple</key>
		<false/>
		<key>pboUsage</key>
		<integer>0</integer>
		<key>pboAccess</key>
		<integer>0</integer>
	</dict>
</dict>
</plist>
