// What "确认照片" asks before it takes the candidate: nothing, or one warning.

export const FACE_QUESTION = Object.freeze({
  title: '人脸检测',
  content: '你上传的图片文件中没有检测到人脸，是否确定提交？',
})
export const BACKGROUND_QUESTION = Object.freeze({
  title: '背景检测',
  content: '你上传的图片文件背景应为白色或蓝色，是否确定提交？',
})

/** No face: ask about the face only; a face on a wrong ground: ask about the ground. */
export function confirm_question(face_found, background_ok) {
  if (!face_found) return FACE_QUESTION
  if (!background_ok) return BACKGROUND_QUESTION
  return null
}

export const ILLEGAL_FILE = Object.freeze({
  title: '禁止上传非法文件',
  content: '发现你试图使用非图像格式的文件作为照片，禁止上传非法格式的文件。',
})
