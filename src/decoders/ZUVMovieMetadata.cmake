# ZUVMovieMetadata, the movie metadata child process, over the model's
# metadata endpoint and extraction. Its parts are a library of their own so
# that the tests reach them.
zuv_add_library(ZUVMovieMetadataParts STATIC
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ZUVMovieMetadata.cpp
  LIBS PUBLIC ZUVModel ZUVCoreServices PRIVATE ZUVPlatformMedia)
add_executable(ZUVMovieMetadata ${CMAKE_CURRENT_SOURCE_DIR}/ZUVMovieMetadataMain.cpp)
target_link_libraries(ZUVMovieMetadata PRIVATE ZUVMovieMetadataParts)

# The child is started through the task server, which must be forked (with the
# metadata pipes made) before any thread starts: the tests have their own main.
zuv_add_test(ZUVMovieMetadataProcessTests THREADED NO_MAIN DIRS ${CMAKE_CURRENT_SOURCE_DIR}/metadatatests
  SOURCES ${CMAKE_SOURCE_DIR}/src/model/metadatatests/MetadataTestMain.cpp
  LIBS ZUVMovieMetadataParts ZUVBeamClipMaker ZUVTestSupport
  PATHS ZUV_MOVIE_METADATA_PATH $<TARGET_FILE:ZUVMovieMetadata>)
add_dependencies(ZUVMovieMetadataProcessTests ZUVMovieMetadata)
