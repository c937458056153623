// The sites a format can upload its saved pictures to, and the names the program gives them.
#pragma once

#include <cstdint>
#include <string_view>

namespace pxb {

// The number is the site's code in the upload requests of a run and its row in the format
// wizard's list of sites.
enum class UploadSite : int32_t { kPicasa = 0, kFacebook = 1 };

// The site's own name, as status lines and the console give it. Any number but Picasa's is
// Facebook's, the only other site.
constexpr std::string_view UploadSiteName(UploadSite site) {
  return site == UploadSite::kPicasa ? "Google Picasa Web Albums" : "Facebook";
}

// The shorter name that lists give the site: the format list's column, the wizard's list.
constexpr std::string_view UploadSiteListName(UploadSite site) {
  return site == UploadSite::kPicasa ? "Google Picasa" : UploadSiteName(site);
}

// The format list keeps a column for Flickr too, a site no format uploads to ("n/a" in every
// row).
inline constexpr std::string_view kFlickrListName = "Flickr!";

}  // namespace pxb
