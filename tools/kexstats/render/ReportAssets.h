// The style sheet and the script that the HTML report carries inline: render/assets/report.css
// and render/assets/report.js, built into the tool.
#ifndef KEXSTATS_TOOL_REPORT_ASSETS_H
#define KEXSTATS_TOOL_REPORT_ASSETS_H

namespace kexstats_tool
{
// The page's CSS, for a <style> element.
extern const char* const kReportStyle;
// The page's script, for a <script> element after the data block "run-data". It only ever
// puts the data's texts into the page as text nodes (textContent), never as markup.
extern const char* const kReportScript;
} // namespace kexstats_tool

#endif
