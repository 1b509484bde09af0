-- The member manager's functions for the current member's sub-sets, small
-- cards and photo: the menu group "子集信息" between "党员维护" and
-- "党员变动", each function available to every user until rights narrow it.

INSERT INTO T_FUNCTION (ID, PARENTID, TITLE, MENUVISIBLE, RIGHTVISIBLE, VISIBLE, FLAG, SORT, PICNAME, LOCATION) VALUES
(2335,  '233',  '子集信息', 1, '1', 1, 2, 25, NULL, NULL),
(23351, '2335', '职务信息', 1, '1', 1, 2, 10, NULL, NULL),
(23352, '2335', '民主评议', 1, '1', 1, 2, 20, NULL, NULL),
(23353, '2335', '奖惩情况', 1, '1', 1, 2, 30, NULL, NULL),
(23354, '2335', '技术职务', 1, '1', 1, 2, 40, NULL, NULL),
(23355, '2335', '-',        1, '0', 1, 2, 50, NULL, NULL),
(23356, '2335', '流动党员', 1, '1', 1, 2, 60, NULL, NULL),
(23357, '2335', '困难党员', 1, '1', 1, 2, 70, NULL, NULL),
(23358, '2335', '出国出境', 1, '1', 1, 2, 80, NULL, NULL),
(23359, '2335', '照片',     1, '1', 1, 2, 90, NULL, NULL);

INSERT INTO T_RIGHTS_FUN (FUNID, RIGHTS, USERID)
SELECT ID, 1, NULL FROM T_FUNCTION WHERE ID BETWEEN 23351 AND 23359 AND TITLE <> '-' OR ID = 2335 ORDER BY ID;
